// VqSmtpClient: the client side of SMTP (RFC 5321, STARTTLS from RFC 3207, AUTH PLAIN and LOGIN
// from RFC 4954/4616) over one VqProtocolClient connection, through the shared command loop of
// VqCommandClient. Each operation sends one command in one write, reads the reply with all its
// continuation lines and returns its numeric code, or 0 when the command did not go out whole or
// no complete reply came (the base class's error state then tells why). SendData streams a
// message body with dot-stuffing in pieces of at most kPieceSize bytes.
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

    VqSmtpClient() = default;
    ~VqSmtpClient() override = default;

    // Connects and reads the greeting reply; returns its code.
    int Open(const char* server, uint16_t port, const char* secureMode) override;

    // Address and text arguments are cut to 992 bytes. One containing CR, LF or NUL is refused:
    // nothing is sent, the result is 0 and ErrorCode() is 16385.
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

    // Pipelining (RFC 2920), for a server whose EHLO reply offers PIPELINING: the next command
    // operation (or SendData) only sends, without waiting for the reply, and returns 1 (0 when it
    // did not go out whole). ReadReply then reads the replies in the order the commands went out.
    // Another operation first reads and drops the replies still owed.
    void SendNextAhead() { sendNextAhead_ = true; }
    // The reply of the oldest command sent ahead; 0 when none is owed or no complete reply came.
    int ReadReply();
    // True when the last reply (an EHLO's) lists the extension `keyword` (case ignored).
    bool ReplyOffers(std::string_view keyword) const;

    int ReplyCode() const { return replyCode_; }
    // Every line of the last reply with its CR LF, in arrival order; valid until the next
    // operation.
    const VqString& Response() const { return response_; }

protected:
    // A line "NNN-..." continues the reply; any other line ends it with the code it starts with.
    ReplyLine classifyReplyLine(const char* line, int length) const override;

private:
    // The name this machine greets with: its host name, else its address literal.
    std::string clientName() const;
    // Sends one piece of the body with its dots doubled; false when it did not go out whole.
    bool sendStuffed(VqDotStuffer& stuffer, std::string_view body);
    // Empties the reply and starts the command line with `text`.
    VqCommandLine& beginCommand(Command command, std::string_view text);
    int commandWithArgument(Command command, std::string_view text, std::string_view argument,
                            std::string_view tail);
    // Sends the composed command and reads the reply.
    int execute();

    // Takes the flag of SendNextAhead; true when the operation only sends.
    bool takeSendAhead();
    // Reads and drops the replies still owed; false when the connection failed first.
    bool dropOwedReplies();

    int replyCode_ = 0;
    VqString response_;
    std::string staging_;  // a piece of the body with its dots doubled
    bool sendNextAhead_ = false;
    int owedReplies_ = 0;
};
