// VqPopClient: the client side of POP3 (RFC 1939, STLS from RFC 2595, CAPA from RFC 2449, SASL with
// a bearer token from RFC 5034 and RFC 7628) over one VqProtocolClient
// connection, through the shared command loop of VqCommandClient. Each operation sends one command
// in one write, reads the status line and, for commands whose positive answer carries data (one
// table says which), the multi-line data up to the terminating line.
// Every operation returns the status: the first byte of the status line ('+' 43, '-' 45), or 0
// when nothing usable was read (the base class's error state then tells why).
//
// Threads: one object per connection, used by one thread; only abort() (base class) may be called
// from another thread.
#pragma once

#include "message/VqString.h"
#include "protocol/LineObserver.h"
#include "protocol/VqCommandClient.h"

#include <deque>
#include <string>
#include <string_view>

class VqPopClient : public VqCommandClient {
public:
    // Command codes left in LastCommand().
    enum Command {
        kUser = 1,
        kPass = 2,
        kQuit = 3,
        kStat = 4,
        kLast = 5,
        kList = 6,
        kRetr = 7,
        kDele = 8,
        kNoop = 9,
        kRset = 10,
        kApop = 11,
        kTop = 12,
        kUidl = 13,
        kStls = 14,
        kCapa = 15,
        kAuth = 16,
    };

    // The SASL mechanisms that carry an OAuth2 access token.
    enum class BearerMechanism { kXoauth2, kOauthBearer };

    VqPopClient() = default;
    ~VqPopClient() override = default;

    // Connects and reads the greeting; '+' only when a positive greeting arrived.
    int Open(const char* server, uint16_t port, const char* secureMode) override;

    // Text arguments are cut to their limits (992 bytes for user and password, 256 for the APOP
    // name and digest). One containing CR, LF or NUL is refused: nothing is sent, the result is 0
    // and ErrorCode() is 16385.
    int User(std::string_view name);
    int Pass(std::string_view password);
    int Quit();
    int Stat();
    int Last();
    int List();
    int List(int message);
    // `expectedSize` (the size LIST gave, 0 when unknown) scales the reply's deadline.
    int Retr(int message, long long expectedSize = 0);
    int Dele(int message);
    int Noop();
    int Rset();
    int Apop(std::string_view name, std::string_view digest);
    int Top(int message, int lines);
    int Uidl();
    int Uidl(int message);
    // After a positive reply starts TLS: the result is then 0 on success and -1 when the
    // handshake failed (failure code 2, "Unable to connect SSL"; sslFailureReason says why).
    int Stls();
    // The capability list (RFC 2449) as a data block in MultiLineResponse.
    int Capa();
    // Logs in with an OAuth2 access token: "AUTH <mechanism>", then, only after the server's
    // "+" continuation, the Base64 credentials on a line of their own (as Microsoft's servers
    // require). XOAUTH2 sends "user=NAME ^Aauth=Bearer TOKEN ^A^A", OAUTHBEARER the RFC 7628
    // form with NAME as authorization identity. A server that refuses the token first sends an
    // error continuation (Base64 JSON): it is answered with an empty line, its decoded text is
    // kept in SaslErrorText(), and the final reply is the status. A name or token holding CR,
    // LF, NUL or ^A is refused: nothing is sent, the result is 0 and ErrorCode() 16385. Tokens of
    // any length pass; the line that carried one is wiped once sent.
    int AuthBearer(BearerMechanism mechanism, std::string_view user, std::string_view token);
    // The decoded error continuation of the last AuthBearer, empty when there was none.
    const std::string& SaslErrorText() const { return saslErrorText_; }

    int StatusCode() const { return statusCode_; }
    // The last status line with its CR LF; valid until the next operation.
    const VqString& SingleLineResponse() const { return singleLineResponse_; }
    // The data lines of the last multi-line response with their CR LF, dot-stuffing removed,
    // without the terminating line; with an observer, only the line being notified.
    const VqString& MultiLineResponse() const { return multiLineResponse_; }
    // Installs an observer (not owned; null removes it) and returns the previous one.
    LineObserver* SetObserver(LineObserver* newObserver);

    // Pipelining (RFC 2449 PIPELINING), for a server whose CAPA offers it: the next operation
    // only sends its command, without waiting for the reply, and returns '+' (0 when it did not
    // go out whole). The reply is read when the same command with the same arguments is called
    // next, which then sends nothing. Another command goes out at once, as it does not wait for
    // the replies still owed. Replies come in the order the commands went out: those read before
    // their own call are kept (without the observer: not for RETR) until it comes, or dropped by
    // the next Open. Not for commands that change the state of the session (USER, PASS, AUTH,
    // STLS, QUIT).
    void SendNextAhead() { sendNextAhead_ = true; }
    // The number of commands sent ahead whose replies were not asked for yet.
    int PendingReplies() const { return static_cast<int>(ahead_.size() + early_.size()); }

protected:
    // A status line is a whole reply; its status is its first byte.
    ReplyLine classifyReplyLine(const char* line, int length) const override;

private:
    // Empties the responses and starts the command line: the command's verb, and a space when
    // arguments follow. Notes whether a positive reply carries a data block.
    VqCommandLine& beginCommand(Command command, bool withArguments);
    // Sends the composed command and reads the status line, and the data block when one follows,
    // within the deadline of a reply of about `expectedBytes`.
    int execute(long long expectedBytes = 0);
    // True when the last status line is a SASL continuation ("+" alone or "+ " and data).
    bool continuationReceived() const;

    // A command sent ahead, by its line without CR LF.
    struct SentAhead {
        std::string line;
        bool dataFollows;
    };
    // The reply of a command sent ahead that came before its call.
    struct EarlyReply {
        std::string line;
        int status;
        VqString singleLine;
        VqString multiLine;
    };
    // The composed command's line, without CR LF.
    std::string composedLine();
    // Reads the reply of the command sent ahead first, with its data block when one follows.
    int readReplyOf(const SentAhead& sent, long long expectedBytes, LineObserver* observer);
    // Reads the replies of the first `count` commands sent ahead and keeps them for their calls;
    // false when the connection failed first.
    bool keepEarlyReplies(std::size_t count);

    bool sendNextAhead_ = false;
    std::deque<SentAhead> ahead_;
    std::deque<EarlyReply> early_;
    bool dataFollows_ = false;
    int statusCode_ = 0;
    VqString singleLineResponse_;
    VqString multiLineResponse_;
    std::string saslErrorText_;
    LineObserver* observer_ = nullptr;
};
