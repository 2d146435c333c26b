// VqCommandClient: the command loop that the POP3 and SMTP clients share. It composes one command
// line in the 1024-byte command buffer, sends it in one write, and reads the reply through the
// bounded line reader, line after line until the protocol's reply classifier says a line ends
// the reply. It also reads the dot-terminated data block that follows some positive POP3 replies
// (RFC 1939 section 3). A derived client supplies only the classifier and its command syntax.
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
#include <string_view>

class VqCommandClient : public VqProtocolClient {
public:
    // The most of one reply that is kept (RFC 5321 section 4.5.3.1.5 asks for 512 bytes a line,
    // RFC 1939 for 512 a status line; this leaves room for the long EHLO lists of real servers).
    // The rest of a longer reply is read and dropped.
    static constexpr int kReplyLimit = 64 * 1024;

    VqCommandClient() = default;
    ~VqCommandClient() override = default;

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
    // greeting's status, or 0 when the connect failed or no complete greeting came.
    int openAndReadGreeting(const char* server, uint16_t port, const char* secureMode,
                            VqString& greeting);

    // Starts composing a command: `command` is left in LastCommand(), `text` begins the line.
    // The returned buffer takes the arguments.
    VqCommandLine& composeCommand(int command, std::string_view text);
    VqCommandLine& commandLine() { return sendBuffer_; }

    // Sends the composed command in one write and, only when all of it went out, reads its reply,
    // appended to `reply`, within a deadline for a reply (with any data block after it) of about
    // `expectedBytes`. Returns the reply's status; 0 when the line was refused (nothing is sent,
    // error 16385), did not go out whole, or no complete reply came (the error state tells why).
    int exchange(VqString& reply, long long expectedBytes = 0);

    // Sends the composed command in one write without reading its reply (pipelining): true when
    // all of it went out. A refused line is not sent (error 16385).
    bool sendOnly();

    // Sends `line` and CR LF in one write, however long (a SASL response with a token can be
    // several KB), and reads its reply as exchange() does. A line holding CR, LF or NUL is
    // refused: nothing is sent, the result is 0 and the error 16385. The copy that went out is
    // wiped afterwards, as it may hold a credential.
    int exchangeLine(std::string_view line, VqString& reply);

    // Reads one reply, appending each of its lines with its line end (CR LF, or a bare LF) to
    // `reply`, at most kReplyLimit bytes of it: a longer reply is read to its end and the rest
    // dropped (replyBytesDropped). Reads under the deadline started last (exchange, the greeting,
    // startReplyDeadline). Returns the reply's status, or 0 when the connection failed first (the
    // lines read so far stay).
    int readReply(VqString& reply);

    // Reads a data block up to its terminating line "." CR LF, dot-stuffing removed. Without an
    // observer each line is appended to `data`; with one, `data` holds only the current line
    // while the observer is notified. Returns false when the connection failed first (the lines
    // read so far stay in `data`).
    bool readDataBlock(VqString& data, LineObserver* observer);

    // Starts TLS after the server agreed to it. Bytes that came before the handshake are not
    // protected by it (RFC 2595 section 4, RFC 3207 section 6): a server sends nothing after its
    // consent until the client speaks TLS, so they are dropped. 0 on success; -1 when the
    // handshake failed (failure code 2, "Unable to connect SSL"; sslFailureReason says why).
    int switchToTls();

private:
    // Records that a line was refused for an unsafe argument; returns the status 0.
    int refuseLine();

    VqCommandLine sendBuffer_;
    VqLineReader reader_;
    long long replyBytesDropped_ = 0;
};
