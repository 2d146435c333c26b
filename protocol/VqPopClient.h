// VqPopClient: the client side of POP3 (RFC 1939, STLS from RFC 2595, CAPA from RFC 2449, SASL with
// a bearer token from RFC 5034 and RFC 7628) over one VqProtocolClient
// connection, through the shared command loop of VqCommandClient. Each operation sends one command
// in one write, reads the status line and, for commands whose positive answer carries data (one
// table says which), the multi-line data up to the terminating line. A caller that pipelines
// sends commands ahead and reads their replies with two calls of its own (SendAhead, ReadReply).
// Every operation returns the status: the first byte of the status line ('+' 43, '-' 45), or 0
// when nothing usable was read (the base class's error state then tells why).
//
// Threads: one object per connection, used by one thread; only abort() (base class) may be called
// from another thread.
#pragma once

#include "message/VqString.h"
#include "protocol/LineObserver.h"
#include "protocol/VqCommandClient.h"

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

    // A POP3 command named for pipelining: made by the function of the same name and arguments
    // as the operation that sends it alone. The commands of the log-in and of STLS have none:
    // they change the state of the session and go out alone. QUIT ends a group: the server
    // closes the connection once it has answered it (RFC 1939 section 6).
    class Request : public VqCommandClient::Request {
    public:
        static Request Stat();
        static Request Last();
        static Request List();
        static Request List(int message);
        static Request Retr(int message);
        static Request Dele(int message);
        static Request Noop();
        static Request Rset();
        static Request Top(int message, int lines);
        static Request Uidl();
        static Request Uidl(int message);
        static Request Capa();
        static Request Quit();

    private:
        friend class VqPopClient;
        Request(Command command, VqCommandLine line, bool lastInGroup, bool dataFollows)
            : VqCommandClient::Request(command, std::move(line),
                                       lastInGroup ? Form::kLastInGroup : Form::kLine,
                                       dataFollows) {}
        // The command's verb, and a space when arguments follow.
        static VqCommandLine start(Command command, bool withArguments);
        // The request of the command composed in `line`, with or without arguments.
        static Request of(Command command, VqCommandLine line, bool withArguments);
        static Request withoutArguments(Command command);
        static Request withNumber(Command command, int number);
    };

    VqPopClient() = default;
    ~VqPopClient() override = default;

    // Connects and reads the greeting; '+' only when a positive greeting arrived.
    int Open(const char* server, uint16_t port, const char* secureMode) override;

    // The operations that send one command and read its reply. Each is Exchange of its Request
    // (or, for the log-in and STLS, of one made alike), and fails as Exchange does while replies
    // are owed. Text arguments are cut to their limits (992 bytes for user and password, 256
    // for the APOP name and digest). One containing CR, LF or NUL is refused: nothing is sent, the
    // result is 0 and ErrorCode() is 16385.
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

    // Pipelining, for a server whose CAPA offers PIPELINING (RFC 2449 section 6.6): the client
    // sends commands without waiting for their replies, keeps track of the commands owed a reply
    // and matches the replies to them in order. The caller that pipelines (a download session, on
    // the client's thread) sends a group with SendAhead and then reads each reply with ReadReply,
    // naming its command, where its own step needs it. While replies are owed, any operation but
    // these two is refused: 0 with ErrorCode() 16386 and nothing sent, as its reply would be taken
    // for one of theirs. A reply that comes while none is owed shows in UnsolicitedBytes().
    // Every call empties the last reply first.
    //
    // SendAhead sends the request's line and returns at once: true when it went out whole and
    // its reply is owed. Lines sent ahead wait in the socket until the next read, so that a group
    // leaves together. False, with nothing owed for it and the replies owed before still owed,
    // when the line did not go out whole (the error state tells why; the connection is then
    // unusable) or when the last command owed is QUIT (16386, nothing sent).
    [[nodiscard]] bool SendAhead(const Request& request) { return sendAhead(request); }
    // Reads the reply of the oldest command owed, which the caller names: `request` must be that
    // command (NextReplyIs), or nothing is read, nothing changes and the result is 0 with
    // ErrorCode() 16386. Otherwise as the operation of the same name: the status, the data block
    // when the reply is positive and the command has one (streamed to the observer when one is
    // installed), and 0 when no complete reply came. After such a failure no reply is owed any
    // more, as none could be told from the rest of the stream: the caller can still say QUIT.
    int ReadReply(const Request& request, long long expectedBytes = 0) {
        return readOwedReply(request, expectedBytes);
    }
    // SendAhead and ReadReply at once, without holding the line back: what the operation of the
    // same name does, for a caller that has nothing owed.
    int Exchange(const Request& request, long long expectedBytes = 0) {
        return exchange(request, expectedBytes);
    }
    // Whether the reply read next is `request`'s, the oldest command owed a reply.
    bool NextReplyIs(const Request& request) const { return nextReplyIs(request); }

    int StatusCode() const { return statusCode_; }
    // The last status line with its CR LF; valid until the next operation.
    const VqString& SingleLineResponse() const { return singleLineResponse_; }
    // The data lines of the last multi-line response with their CR LF, dot-stuffing removed,
    // without the terminating line; with an observer, only the line being notified.
    const VqString& MultiLineResponse() const { return multiLineResponse_; }
    // Installs an observer (not owned; null removes it) and returns the previous one.
    LineObserver* SetObserver(LineObserver* newObserver);

protected:
    // A status line is a whole reply; its status is its first byte.
    ReplyLine classifyReplyLine(const char* line, int length) const override;
    void clearReply() override;
    // The status line and, when it is positive and the command has one, the data block.
    int readReplyOf(const VqCommandClient::Request& request) override;

private:
    // True when the last status line is a SASL continuation ("+" alone or "+ " and data).
    bool continuationReceived() const;

    int statusCode_ = 0;
    VqString singleLineResponse_;
    VqString multiLineResponse_;
    std::string saslErrorText_;
    LineObserver* observer_ = nullptr;
};
