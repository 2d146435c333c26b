// VqProtocolClient: one TCP connection to one mail server, plain or TLS, with the error state of
// the last operation as Winsock-style numbers and fixed English texts. Base of VqCommandClient, the
// command loop that VqPopClient and VqSmtpClient share on top of Send and Receive.
//
// Threads: an object is created, used and destroyed by one thread. The one exception is abort(),
// which another thread (the run control's stop time-out) may call at any time. No operation
// throws; each reports by its result and leaves the error state for the caller.
#pragma once

#include "protocol/VqByteSource.h"
#include "protocol/VqTimeLimits.h"
#include "protocol/VqTlsOptions.h"
#include "protocol/VqTransferTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The step handed to RecordError. 8 is never used.
enum ProtocolOperation {
    kOperationStartup = 1,
    kOperationLookup = 2,
    kOperationSocket = 3,
    kOperationTimeout = 4,
    kOperationConnect = 5,
    kOperationSend = 6,
    kOperationReceive = 7,
    kOperationClose = 9,
};

// The library's own error numbers beside the socket layer's.
enum VqLibraryError {
    kErrorSslStart = 16384,
    kErrorBadParameter = 16385,
    kErrorBadUsage = 16386,
    kErrorWinsockVersion = 16387,
};

class VqProtocolClient : public VqByteSource {
public:
    VqProtocolClient();
    virtual ~VqProtocolClient();
    VqProtocolClient(const VqProtocolClient&) = delete;
    VqProtocolClient& operator=(const VqProtocolClient&) = delete;

    // Connects to server:port; secure mode "SSL" (any case) starts TLS right after the connect.
    // 0 on success; -1 on failure, which leaves no socket behind (an already open connection is
    // left untouched, error 16386).
    virtual int Open(const char* server, uint16_t port, const char* secureMode);
    // The TLS client handshake on the open socket, checked as the TLS options say. 0 or -1; on
    // failure sslFailureReason() tells why.
    virtual int StartSsl();
    // Stores the error and maps (error, operation) to a failure code and text.
    virtual void RecordError(int error, int operation);

    int Close();
    // Sends all bytes (one write when the socket takes them). Returns the number of bytes sent.
    // A server that takes none of them for the send time-out fails the send with 10060.
    int Send(const char* data, int length);
    // One read of at most size - 1 bytes, then a NUL. 0 on failure or when the peer closed.
    // The read waits at most the receive time-out, and no longer than the deadline of the reply
    // in progress (startReplyDeadline); either gives error 10060, and connectionFailureReason
    // says which struck.
    int Receive(char* buffer, int size) override;
    // 0, or -1 when the open socket refused the new time-out.
    int SetReceiveTimeout(int seconds);

    // Callable from any thread: shuts the socket down so that a call blocked in a receive or send
    // returns at once with a failure (error 10053, "Software caused connection abort"). The client
    // stays aborted: a later Open fails with 16386.
    void abort();

    void setTlsOptions(const VqTlsOptions& options) { tlsOptions_ = options; }
    const VqTlsOptions& tlsOptions() const { return tlsOptions_; }
    // Why the last TLS handshake or transfer failed, in OpenSSL's words (for example "certificate
    // has expired"); empty when nothing failed.
    const std::string& sslFailureReason() const { return sslFailureReason_; }

    // The reply deadline and send time-out (VqTimeLimits has the defaults and why).
    void setTimeLimits(const VqTimeLimits& limits) { timer_.setLimits(limits); }
    // Called, on the client's thread, when a greeting allowed longer than the first answer's
    // usual limit (VqTimeLimits::greetingMilliseconds) has not begun within that limit; the wait
    // goes on. None by default.
    void setSlowGreetingNotice(std::function<void()> notice) {
        timer_.setLateAnswerNotice(std::move(notice));
    }
    const VqTimeLimits& timeLimits() const { return timer_.limits(); }
    // Why the last failed operation lost the connection, in words: the time limit that struck
    // and its length, "the server closed the connection", the name lookup's text ("Name or
    // service not known") or the socket error's text. Empty when there is no such reason (no
    // failure, or a TLS failure: see sslFailureReason).
    std::string connectionFailureReason() const;

    // What the start of the connection showed, beyond the error itself, when Open, the greeting
    // or a handshake failed: the signs of a server that speaks TLS where the client speaks plain
    // text or the other way round, and of a certificate the client cannot trust. kNone when the
    // last failure showed none of them.
    enum class StartSymptom {
        kNone,
        kUnansweredConnect,     // nothing answered the connection within its limit
        kSilentServer,          // not one byte within the first answer's limit
        kPlainTextToTls,        // the TLS handshake got plain text ("+OK ...", "220 ...")
        kTlsToPlainText,        // the plain greeting began with a TLS record (an alert, say)
        kUntrustedCertificate,  // no trusted authority vouches for the server's certificate
        kCaFileUnreadable,      // the CA file of the TLS options cannot be loaded
    };
    StartSymptom startSymptom() const;

    int IsOpen() const { return isOpen_; }
    int IsSslActive() const { return sslActive_; }
    int LastCommand() const { return lastCommand_; }
    int FailureCode() const { return failureCode_; }
    const char* FailureText() const { return failureText_; }
    int ErrorCode() const { return errorCode_; }
    const char* ErrorText() const { return errorText_; }
    int receiveTimeout() const { return receiveTimeout_; }
    uint16_t port() const { return port_; }

    static const char* TextForError(int error);

protected:
    void clearError();
    // The socket's own IPv4 address as an address literal "[a.b.c.d]", or "" when closed.
    std::string localAddressLiteral() const;
    // Starts the deadline of the reply to be read next (VqTransferTimer::startReply).
    void startReplyDeadline(long long expectedBytes) { timer_.startReply(expectedBytes); }
    // Starts the deadline of the greeting (VqTransferTimer::startFirstAnswer): the greeting's own
    // limit, telling the slow greeting notice once the first answer's usual limit has passed.
    void startGreetingDeadline();
    // While held, what is sent waits in the socket, so that a group of commands sent ahead of
    // their replies leaves in as few segments as possible and the server reads it whole (it then
    // answers it in one write, not in pieces that would wait for our delayed ACKs). Releasing
    // sends what waits.
    void holdSends(bool hold);

    int lastCommand_ = 0;

private:
    void closeSocket();
    void releaseSsl();
    bool sendsHeld_ = false;
    void clearHandshakeSigns();
    // Records the socket error of a failed transfer: the translated errno, or 10053 after abort().
    void recordSocketError(int err, int operation);
    int connectTo(const void* address);
    int applyReceiveTimeout();
    long long receiveTimeoutMilliseconds() const;

    int sslActive_ = 0;
    int libraryReady_ = 0;
    int isOpen_ = 0;
    int socket_ = -1;
    uint16_t port_ = 0;
    std::string serverName_;  // the name given to the last Open, which TLS verifies
    int receiveTimeout_ = 90;
    int failureCode_ = 0;
    const char* failureText_ = "";
    int errorCode_ = 0;
    const char* errorText_ = "No error";
    SSL_CTX* sslContext_ = nullptr;
    SSL* ssl_ = nullptr;

    VqTlsOptions tlsOptions_;
    std::string sslFailureReason_;
    int tlsErrno_ = 0;               // errno of the TLS layer's last socket transfer
    std::string lookupFailureText_;  // the resolver's words for a failed name lookup
    // The first bytes the server sent on the plain connection and in the last TLS handshake,
    // kept to tell a TLS server from a plain one when the start fails.
    std::string plainStart_;
    std::string handshakeStart_;
    bool handshakeFailed_ = false;
    bool certificateUntrusted_ = false;
    bool caFileUnreadable_ = false;
    VqTransferTimer timer_;
    bool peerClosed_ = false;  // the last receive found the connection closed in order
    // Guards `socket_` against abort() from another thread while it is closed or replaced.
    std::mutex socketMutex_;
    std::atomic<bool> aborted_{false};
};
