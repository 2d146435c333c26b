// VqCommandClient: the command loop that the POP3 and SMTP clients share. Sending a command and
// reading its reply are two steps: a command goes out as one line in one write and joins the queue
// of commands owed a reply; a reply is read for the oldest command owed, named by its caller, line
// after line through the bounded line reader until the protocol's reply classifier says a line
// ends it, with the dot-terminated data block that follows some positive POP3 replies (RFC 1939
// section 3). A derived client supplies its requests, its classifier and its reply state.
//
// Pipelining rests on the queue: replies come in the order the commands went out, and a client
// that sends ahead must match each reply to its own command (RFC 2449 section 6.6, RFC 2920
// section 3.1). Commands sent ahead wait in the socket as a group, so that the group leaves in as
// few segments as possible, until a reply is read.
//
// Threads: one object per connection, used by one thread; only abort() (base class) may be called
// from another thread.
#pragma once

#include "message/VqString.h"
#include "protocol/LineObserver.h"
#include "protocol/VqCommandLine.h"
#include "protocol/VqLineReader.h"
#include "protocol/VqProtocolClient.h"

#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>

class VqCommandClient : public VqProtocolClient {
public:
    // The most of one reply that is kept (RFC 5321 section 4.5.3.1.5 asks for 512 bytes a line,
    // RFC 1939 for 512 a status line; this leaves room for the long EHLO lists of real servers).
    // The rest of a longer reply is read and dropped.
    static constexpr int kReplyLimit = 64 * 1024;

    // One command of the protocol as the client sends it and as a caller names it when it reads
    // its reply: the code LastCommand() gives it and its line. Built by the derived client's own
    // Request type; a value that can be kept and compared.
    class Request {
    public:
        // The line as it goes out, without CR LF; empty for the end of an SMTP message.
        std::string_view text() const { return line_.text(); }
        // An argument held CR, LF or NUL: the request is never sent (error 16385).
        bool refused() const { return line_.refused(); }
        // POP3: a positive reply carries a data block (RFC 1939 section 3).
        bool dataFollows() const { return dataFollows_; }
        // Two requests name the same command when their codes and lines are the same.
        bool operator==(const Request& other) const {
            return command_ == other.command_ && text() == other.text() && form_ == other.form_;
        }

    protected:
        enum class Form {
            kLine,         // a command line that may go out ahead of the replies owed
            kLastInGroup,  // a command line after which nothing goes out until its reply is read
            kMessageEnd,   // the end of an SMTP message: sent with the message, not as a line
        };
        Request(int command, VqCommandLine line, Form form, bool dataFollows)
            : command_(command), line_(std::move(line)), form_(form), dataFollows_(dataFollows) {}

    private:
        friend class VqCommandClient;

        int command_;
        VqCommandLine line_;
        Form form_;
        bool dataFollows_;  // a positive reply carries a data block (POP3)
    };

    VqCommandClient() = default;
    ~VqCommandClient() override = default;

    // The number of commands sent whose replies have not been read.
    int OwedReplies() const { return static_cast<int>(owed_.size()); }

    // Bytes received that no reply owed accounts for: once every reply owed was read, what the
    // server sent beyond the last of them and the client has already received. 0 while a reply is
    // owed, as the bytes held then may be its own. A server speaks only to answer a command
    // (RFC 1939 section 3; RFC 5321 section 4.2: one reply to each), so anything here is a reply
    // to no command.
    int UnsolicitedBytes() const {
        return owed_.empty() ? reader_.receiveCount() - reader_.receivePosition() : 0;
    }

    // Bytes of the last reply that were read but not kept for being past kReplyLimit.
    long long replyBytesDropped() const { return replyBytesDropped_; }

    // Bytes held in the receive buffer, and where the next unread line starts.
    int receiveCount() const { return reader_.receiveCount(); }
    int receivePosition() const { return reader_.receivePosition(); }

protected:
    // What a reply line says: the status of the reply if this line ends it, and whether it does.
    struct ReplyLine {
        int status;
        bool endsReply;
    };
    // The protocol's reply classifier. `line` is the line's first piece as the reader yielded it
    // (a whole line with its CR LF, or the first 8191 bytes of a longer one); length >= 1.
    virtual ReplyLine classifyReplyLine(const char* line, int length) const = 0;

    // The base Open, then the greeting read as a reply and appended to `greeting`. Returns the
    // greeting's status, or 0 when the connect failed or no complete greeting came. A new
    // connection owes no reply.
    int openAndReadGreeting(const char* server, uint16_t port, const char* secureMode,
                            VqString& greeting);

    // The pipelining calls of the derived clients, which take their own Request type (see
    // VqPopClient and VqSmtpClient for the contract). Each empties the last reply first.
    // sendAhead: the request's line goes out in one write and waits in the socket with the rest
    // of its group until a reply is read; the request is owed a reply. readOwedReply: the reply
    // of the oldest command owed, when it is `request`; its deadline is that of a reply of about
    // `expectedBytes` with its data block. exchange: both, while nothing else is owed.
    bool sendAhead(const Request& request);
    int readOwedReply(const Request& request, long long expectedBytes);
    int exchange(const Request& request, long long expectedBytes);
    // Whether the oldest reply owed is `request`'s.
    bool nextReplyIs(const Request& request) const {
        return !owed_.empty() && owed_.front() == request;
    }
    // Empties the derived client's last reply.
    virtual void clearReply() = 0;
    // Reads the reply of `request`, just taken off the queue, into the derived client's reply.
    virtual int readReplyOf(const Request& request) = 0;

    // The steps of those calls, for a message that goes out in pieces (SMTP). nothingOwed: false,
    // with error 16386 and nothing sent, while replies are owed, as an operation that sends and
    // reads at once must not take the reply of a command sent ahead for its own. oweReply: the
    // message's bytes went out and `request` (its end) is owed a reply. takeOwedReply: takes the
    // oldest reply owed when it is `request`'s, lets the group sent ahead leave and starts the
    // reply's deadline; false, with error 16386 and nothing changed, when another reply is owed
    // first or none is.
    bool nothingOwed();
    void oweReply(const Request& request) { owed_.push_back(request); }
    bool takeOwedReply(const Request& request, long long expectedBytes);

    // Reads one reply, appending each of its lines with its line end (CR LF, or a bare LF) to
    // `reply`, at most kReplyLimit bytes of it: a longer reply is read to its end and the rest
    // dropped (replyBytesDropped). Reads under the deadline started last. Returns the reply's
    // status, or 0 when the connection failed first (the lines read so far stay).
    int readReply(VqString& reply);
    // Reads a data block up to its terminating line "." CR LF, dot-stuffing removed. Without an
    // observer each line is appended to `data`; with one, `data` holds only the current line
    // while the observer is notified. Returns false when the connection failed first (the lines
    // read so far stay in `data`).
    // After a failure of either, the replies still owed are forgotten: none of them can be told
    // from the rest of the stream any more.
    bool readDataBlock(VqString& data, LineObserver* observer);

    // Sends `line` and CR LF in one write, however long (a SASL response with a token can be
    // several KB), and reads its reply: the continuation of the exchange that a command began,
    // owed no reply of its own in the queue. A line holding CR, LF or NUL is refused: nothing is
    // sent, the result is 0 and the error 16385. The copy that went out is wiped afterwards, as
    // it may hold a credential.
    int exchangeLine(std::string_view line, VqString& reply);

    // Starts TLS after the server agreed to it. Bytes that came before the handshake are not
    // protected by it (RFC 2595 section 4, RFC 3207 section 6): a server sends nothing after its
    // consent until the client speaks TLS, so they are dropped. 0 on success; -1 when the
    // handshake failed (failure code 2, "Unable to connect SSL"; sslFailureReason says why).
    int switchToTls();

private:
    // Records a failure of the caller's making (16385 a refused line, 16386 a misused queue);
    // returns false.
    bool refuse(int error);
    // Sends the request's line in one write and adds the request to the replies owed; `ahead`
    // holds it in the socket with its group. Leaves its code in LastCommand(). False, with
    // nothing owed for it, when the line was refused (16385), when it would follow a command
    // that ends its group before that command's reply was read (16386), in both cases with
    // nothing sent, or when it did not go out whole.
    bool sendRequest(const Request& request, bool ahead);

    std::deque<Request> owed_;
    VqLineReader reader_;
    long long replyBytesDropped_ = 0;
};
