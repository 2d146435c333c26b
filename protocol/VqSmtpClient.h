// VqSmtpClient: the client side of SMTP (RFC 5321, STARTTLS from RFC 3207, AUTH PLAIN and LOGIN
// from RFC 4954/4616) over one VqProtocolClient connection, through the shared command loop of
// VqCommandClient. Each operation sends one command in one write, reads the reply with all its
// continuation lines and returns its numeric code, or 0 when the command did not go out whole or
// no complete reply came (the base class's error state then tells why). SendData streams a
// message body with dot-stuffing in pieces of at most kPieceSize bytes. A caller that pipelines
// sends commands ahead and reads their replies with two calls of its own (SendAhead, ReadReply).
//
// Threads: one object per connection, used by one thread; only abort() (base class) may be called
// from another thread.
#pragma once

#include "message/VqString.h"
#include "protocol/VqCommandClient.h"
#include "protocol/VqCommandLine.h"

#include <functional>
#include <string>
#include <string_view>

class VqDotStuffer;

class VqSmtpClient : public VqCommandClient {
public:
    // Command codes left in LastCommand(); StartTls shares the code of Noop.
    enum Command {
        kEhlo = 1,
        kMailFrom = 2,
        kRcptTo = 3,
        kData = 4,
        kRset = 5,
        kSendFrom = 6,
        kSomlFrom = 7,
        kSamlFrom = 8,
        kVrfy = 9,
        kAuth = 10,
        kExpn = 11,
        kHelp = 12,
        kNoop = 13,
        kStartTls = 13,
        kQuit = 14,
        kTurn = 15,
    };
    // The largest piece SendData hands to one write: each write costs a wait for the socket and
    // a system call, so a message goes out in few of them.
    static constexpr int kPieceSize = 64 * 1024;

    // An SMTP command named for pipelining: made by the function of the same name and arguments as
    // the operation that sends it alone, or EndOfData for the reply to a message. A line the
    // client refuses (an argument with CR, LF or NUL) is never sent. DATA, NOOP and QUIT end a
    // group: nothing goes out behind them until their reply was read (RFC 2920 section 3.1);
    // so do EHLO, VRFY, EXPN, TURN, STARTTLS and AUTH, which only their operations send.
    class Request : public VqCommandClient::Request {
    public:
        static Request MailFrom(std::string_view address);
        static Request RcptTo(std::string_view address);
        static Request Data();
        static Request Rset();
        static Request Noop();
        static Request Quit();
        // The reply to a message's terminating line (RFC 5321 section 4.1.1.4), owed once
        // SendDataAhead sent the message.
        static Request EndOfData();

    private:
        friend class VqSmtpClient;
        Request(Command command, VqCommandLine line, Form form)
            : VqCommandClient::Request(command, std::move(line), form, false) {}
        // `text`, then the argument cut to 992 bytes, then `tail`.
        static Request withArgument(Command command, std::string_view text,
                                    std::string_view argument, std::string_view tail,
                                    bool lastInGroup = false);
        // A command after which nothing goes out before its reply: those RFC 2920 section 3.1
        // names, and those of extensions that do not say otherwise (STARTTLS, AUTH).
        static Request lastOfGroup(Command command, VqCommandLine line);
    };

    VqSmtpClient() = default;
    ~VqSmtpClient() override = default;

    // Connects and reads the greeting reply; returns its code.
    int Open(const char* server, uint16_t port, const char* secureMode) override;

    // The operations that send one command and read its reply. Each is Exchange of its Request (or
    // of one made alike), and fails as Exchange does while replies are owed. Address and text
    // arguments are cut to 992 bytes. One containing CR, LF or NUL is refused: nothing is sent,
    // the result is 0 and ErrorCode() is 16385.
    int Ehlo();
    // HELO with the same name, for a server that refuses EHLO (RFC 5321 section 4.1.4: it then
    // stays as it was, so the client may greet it the old way). LastCommand() is that of Ehlo.
    int Helo();
    int MailFrom(std::string_view address);
    int RcptTo(std::string_view address);
    int Data();
    int Rset();
    int SendFrom(std::string_view address);
    int SomlFrom(std::string_view address);
    int SamlFrom(std::string_view address);
    int Vrfy(std::string_view text);
    // AUTH PLAIN with the initial response NUL user NUL password (RFC 4616). Credentials whose
    // encoded form would not fit the command line are refused with 16385.
    int AuthPlain(std::string_view user, std::string_view password);
    // AUTH LOGIN, then the Base64 user name and password, each only after a 3xx reply, so they
    // never reach a server as an unknown command. A user name or password over 765 bytes is
    // refused with 16385 before anything is sent.
    int AuthLogin(std::string_view user, std::string_view password);
    int Expn(std::string_view text);
    int Help();
    int Help(std::string_view text);
    int Noop();
    // After a 2xx reply starts TLS: the result is then 0 on success and -1 when the handshake
    // failed (failure code 2, "Unable to connect SSL"; sslFailureReason says why). A refusal
    // (454, 502, ...) is returned as its code on the unchanged plain connection.
    int StartTls();
    int Quit();
    int Turn();

    // Sends the body with each dot that begins a line doubled, then the terminating line ("." CR
    // LF after a final CR LF, else CR LF "." CR LF), and reads the reply. Returns its code, or 0
    // when a piece did not go out whole.
    int SendData(const char* data, int length);
    int SendData(const VqString& body);
    // The same for a body of any size that comes in pieces: `next` gives each piece in turn (at
    // most 2 GB each), and an empty one at the end. A dot is doubled at the start of a line even
    // when the line began in an earlier piece.
    int SendData(const std::function<std::string_view()>& next);

    // Pipelining, for a server whose EHLO reply offers PIPELINING (RFC 2920): the client sends
    // commands in groups without waiting for their replies, and must check every reply, each for
    // its own command (section 3.1). The caller that pipelines (an upload session, on the
    // client's thread) sends a group with SendAhead (and a message with SendDataAhead), then
    // reads each reply with ReadReply, naming its command, where its own step needs it. While
    // replies are owed, any operation but these is refused: 0 with ErrorCode() 16386 and nothing
    // sent, as its reply would be taken for one of theirs. A reply that comes while none is owed
    // shows in UnsolicitedBytes(). Every call empties the last reply first.
    //
    // SendAhead sends the request's line and returns at once: true when it went out whole and
    // its reply is owed. Lines sent ahead wait in the socket until the next read, so that a group
    // leaves together. False, with nothing owed for it and the replies owed before still owed,
    // when the line was refused (16385), when the last command owed ends its group (16386;
    // section 3.1), in both cases with nothing sent, or when the line did not go out whole (the
    // error state tells why; the connection is then unusable).
    [[nodiscard]] bool SendAhead(const Request& request) { return sendAhead(request); }
    // SendData's message, sent ahead of its reply (Request::EndOfData), so that QUIT or the next
    // transaction can go with it. A message begins its group (section 3.1): while a reply is
    // owed (DATA's first of all) nothing is sent and the result is false with 16386. False, with
    // nothing owed, when a piece did not go out whole.
    [[nodiscard]] bool SendDataAhead(const std::function<std::string_view()>& next);
    // Reads the reply of the oldest command owed, which the caller names: `request` must be that
    // command (NextReplyIs), or nothing is read, nothing changes and the result is 0 with
    // ErrorCode() 16386. Otherwise the reply's code, and 0 when no complete reply came. After
    // such a failure no reply is owed any more, as none could be told from the rest of the
    // stream: the caller can still say QUIT.
    int ReadReply(const Request& request) { return readOwedReply(request, 0); }
    // SendAhead and ReadReply at once, without holding the line back: what the operation of the
    // same name does, for a caller that has nothing owed.
    int Exchange(const Request& request) { return exchange(request, 0); }
    // Whether the reply read next is `request`'s, the oldest command owed a reply.
    bool NextReplyIs(const Request& request) const { return nextReplyIs(request); }
    // True when the last reply (an EHLO's) lists the extension `keyword` (case ignored).
    bool ReplyOffers(std::string_view keyword) const;

    int ReplyCode() const { return replyCode_; }
    // Every line of the last reply with its CR LF, in arrival order; valid until the next
    // operation.
    const VqString& Response() const { return response_; }

protected:
    // A line "NNN-..." continues the reply; any other line ends it with the code it starts with.
    ReplyLine classifyReplyLine(const char* line, int length) const override;
    void clearReply() override;
    int readReplyOf(const VqCommandClient::Request& request) override;

private:
    // The name this machine greets with: its host name, else its address literal.
    std::string clientName() const;
    // Sends one piece of the body with its dots doubled; false when it did not go out whole.
    bool sendStuffed(VqDotStuffer& stuffer, std::string_view body);
    // Sends the message and its terminating line; its reply is then owed. False when a piece did
    // not go out whole.
    bool sendMessage(const std::function<std::string_view()>& next, bool ahead);
    int commandWithArgument(Command command, std::string_view text, std::string_view argument,
                            std::string_view tail);

    int replyCode_ = 0;
    VqString response_;
    std::string staging_;  // a piece of the body with its dots doubled
};
