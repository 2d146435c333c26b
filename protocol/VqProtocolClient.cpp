/*
 * Owns one IPv4 TCP connection, optionally with TLS on top, and turns every failure into an error
 * number, a text and a coarse failure code. Open resolves the name or takes an address literal,
 * tries each address through connectTo and, in secure mode SSL, runs StartSsl at once; StartSsl
 * can also upgrade a plain connection later. Send and Receive go through SSL_write and SSL_read
 * when TLS is active, otherwise through non-blocking send and recv paced by timer_. Each public
 * transfer call begins with clearError, so the error state tells only of the last call. abort may
 * come from another thread: socketMutex_ guards socket_ against its shutdown, and aborted_ makes
 * later failures read as 10053.
 */
#include "protocol/VqProtocolClient.h"

#include "protocol/VqSocketError.h"
#include "protocol/VqTlsLibrary.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Open keeps at most this many IPv4 addresses from a lookup; any further ones are never tried.
constexpr int kMaxAddresses = 100;

// Maps one operation and an inclusive range of error numbers to a failure code and its text.
struct FailureRow {
    int operation;
    int firstError;
    int lastError;
    int failureCode;
    const char* failureText;
};

constexpr const char* kNoWinsock = "A usable Winsock DLL could not be found";
constexpr const char* kNetworkDown = "The network is down";
constexpr const char* kDropped = "The connection was dropped by the server";

constexpr FailureRow kFailureTable[] = {
    {kOperationStartup, 10091, 10092, 1, kNoWinsock},
    {kOperationStartup, 16384, 16384, 1, kNoWinsock},
    {kOperationStartup, 16387, 16387, 1, kNoWinsock},
    {kOperationLookup, 10050, 10050, 2, kNetworkDown},
    {kOperationLookup, 11001, 11004, 3, "The server was not found"},
    {kOperationSocket, 10024, 10024, 9, "Cannot get required system resources"},
    {kOperationSocket, 10055, 10055, 9, "Cannot get required system resources"},
    {kOperationSocket, 10050, 10050, 2, kNetworkDown},
    {kOperationTimeout, 10050, 10050, 2, kNetworkDown},
    {kOperationTimeout, 10052, 10052, 7, kDropped},
    {kOperationConnect, 10050, 10050, 2, kNetworkDown},
    {kOperationConnect, 10051, 10051, 5, "The network is unreachable"},
    {kOperationConnect, 10060, 10060, 6, "The connection attempt to the server timed out"},
    {kOperationConnect, 10061, 10061, 8, "The connection was refused by the server"},
    {kOperationConnect, 16384, 16384, 2, "Unable to connect SSL"},
    {kOperationSend, 10050, 10050, 2, kNetworkDown},
    {kOperationSend, 10052, 10054, 7, kDropped},
    {kOperationReceive, 10050, 10050, 2, kNetworkDown},
    {kOperationReceive, 10052, 10054, 7, kDropped},
    {kOperationClose, 10050, 10050, 2, kNetworkDown},
};

struct ErrorTextRow {
    int error;
    const char* text;
};

constexpr ErrorTextRow kErrorTexts[] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message to long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Adress already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net dropped connection or reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket is shutdown"},
    {10059, "Too many references, cannot splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, ""},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "WINSOCK DLL version out of range"},
    {10093, "Successful WSASTARTUP not yet performed"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP"},
    {11004, "Valid name, no data record of requested type"},
    {16385, "(VelquorinMail) bad parameter passed to function"},
    {16386, "(VelquorinMail) bad library usage"},
    {16387, "(VelquorinMail) incompatible Winsock version"},
};

// Recorded in place of the real error once abort() has been called, so an abort reads as "Software
// caused connection abort".
constexpr int kAbortedError = 10053;

// Chooses between host-name and IP-address checking in StartSsl; only dotted IPv4 literals count
// as addresses.
bool isIpv4Literal(const std::string& name) {
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

// Whether a certificate failed its check for want of a trusted authority (rather than for its
// dates, its name or its use): a CA file or /novalidate-cert is the cure for these alone.
bool isUnknownAuthority(long verify) {
    switch (verify) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return true;
        default:
            return false;
    }
}

// A TLS record starts with its content type (20 to 23: the cipher change, an alert, a handshake
// message, application data) and the major version 3 (RFC 8446 section 5.1).
bool looksLikeTlsRecord(const std::string& bytes) {
    // A handshake record begins with the bytes 22 and 3; "+OK" begins with 43, so it fails the
    // first test.
    return bytes.size() >= 2 && bytes[0] >= 20 && bytes[0] <= 23 && bytes[1] == 3;
}

// A POP3 or SMTP reply starts with printable text ("+OK", "-ERR", "220"); no TLS record does.
bool looksLikePlainText(const std::string& bytes) {
    // No bytes at all is not plain text, so a silent server is never reported as speaking plain
    // text.
    if (bytes.empty()) return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n' || c == '\t';
    });
}

// The first OpenSSL error of this thread's queue in words, or `fallback`.
std::string openSslReason(const char* fallback) {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return fallback;
    const char* reason = ERR_reason_error_string(code);
    // A code with no registered reason string falls back too.
    return reason != nullptr ? reason : fallback;
}

}  // namespace

VqProtocolClient::VqProtocolClient() {
    // Sockets need no start-up on this platform; only the TLS library does.
    if (!VqTlsLibrary::initialise()) {
        RecordError(kErrorSslStart, kOperationStartup);
        return;
    }
    libraryReady_ = 1;
}

VqProtocolClient::~VqProtocolClient() {
    // Close runs only while open; the TLS objects and the socket are freed after it anyway, which
    // covers an object never opened or left half open by a failed Open. Both helpers reset their
    // handles, so a second release does nothing.
    if (isOpen_) Close();
    releaseSsl();
    closeSocket();
}

const char* VqProtocolClient::TextForError(int error) {
    for (const ErrorTextRow& row : kErrorTexts) {
        if (row.error == error) return row.text;
    }
    return "Unknown error";
}

void VqProtocolClient::clearError() {
    // The timer's struck limit and peerClosed_ are reset as well, so connectionFailureReason and
    // startSymptom speak only of the calls that follow.
    timer_.clearStruck();
    peerClosed_ = false;
    failureCode_ = 0;
    failureText_ = "";
    errorCode_ = 0;
    errorText_ = "No error";
}

void VqProtocolClient::RecordError(int error, int operation) {
    errorCode_ = error;
    errorText_ = TextForError(error);
    for (const FailureRow& row : kFailureTable) {
        // The first row whose operation matches and whose range holds the error wins: 10053 on
        // receive falls in 10052 to 10054, giving failure 7 and kDropped. An error with no row
        // leaves failureCode_ and failureText_ as they were.
        if (row.operation == operation && error >= row.firstError && error <= row.lastError) {
            failureCode_ = row.failureCode;
            failureText_ = row.failureText;
            return;
        }
    }
}

void VqProtocolClient::recordSocketError(int err, int operation) {
    // After an abort the errno of the failed call is replaced by 10053.
    RecordError(aborted_.load() ? kAbortedError : VqSocketError::fromErrno(err), operation);
}

void VqProtocolClient::closeSocket() {
    // Locked so that abort() never shuts down a descriptor while it is being closed and its number
    // may be reused.
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    // A new socket starts without TCP_CORK, so the flag is reset with the old one.
    sendsHeld_ = false;
}

void VqProtocolClient::releaseSsl() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (sslContext_ != nullptr) SSL_CTX_free(sslContext_);
    ssl_ = nullptr;
    sslContext_ = nullptr;
}

void VqProtocolClient::abort() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    aborted_.store(true);
    // Only sets the flag and shuts the socket down; the owning thread's wait or read then returns
    // and that call records the abort. Closing the descriptor is left to the owning thread.
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

void VqProtocolClient::startGreetingDeadline() {
    const VqTimeLimits& limits = timer_.limits();
    // A greeting limit of 0 falls back to the first-answer limit.
    timer_.startFirstAnswer(limits.greetingMilliseconds > 0 ? limits.greetingMilliseconds
                                                            : limits.firstAnswerMilliseconds,
                            true);
}

long long VqProtocolClient::receiveTimeoutMilliseconds() const {
    // Seconds to milliseconds, capped: 2147483 seconds or more give 2147483647, the largest int,
    // so the product cannot overflow; 30 gives 30000.
    return receiveTimeout_ < 2147483 ? static_cast<long long>(receiveTimeout_) * 1000
                                     : 2147483647LL;
}

int VqProtocolClient::applyReceiveTimeout() {
    const long long milliseconds = receiveTimeoutMilliseconds();
    timeval tv{};
    // For example 2500 milliseconds become 2 seconds and 500000 microseconds.
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Makes a fresh socket with the receive time-out and connects it. 0, or the Winsock number of the
// failure with its operation recorded.
void VqProtocolClient::holdSends(bool hold) {
    // Nothing happens without a socket or when the socket is already in the asked state, so
    // repeated calls do not repeat the option call.
    if (socket_ < 0 || hold == sendsHeld_) return;
    sendsHeld_ = hold;
    const int on = hold ? 1 : 0;
    setsockopt(socket_, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

int VqProtocolClient::connectTo(const void* address) {
    // Each address gets a fresh socket; Open closes the socket of a failed attempt before trying
    // the next address.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        recordSocketError(errno, kOperationSocket);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        // Stored under the lock, so abort() can shut the socket down while the connect is still
        // waiting.
        socket_ = fd;
    }
    if (applyReceiveTimeout() != 0) {
        // errno is saved before closeSocket, whose close() may change it.
        const int err = errno;
        closeSocket();
        recordSocketError(err, kOperationTimeout);
        return -1;
    }
    // Commands and message pieces are written whole; never let them wait for a delayed ACK.
    const int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port_);
    // address points to one in_addr from Open's list, already in network byte order.
    std::memcpy(&target.sin_addr, address, sizeof target.sin_addr);
    // Connected without blocking, so that the wait has a limit of its own rather than the
    // system's minutes; the transfers wait through poll and never block on the socket anyway.
    const int flags = ::fcntl(socket_, F_GETFL);
    ::fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    int err = 0;
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        err = errno;
        // EINPROGRESS is the usual start of a non-blocking connect. A nonzero result of the wait
        // is kept as the failure; only when the wait returns 0 is the socket's pending error
        // fetched through SO_ERROR, and 0 there means connected.
        if (err == EINPROGRESS || err == EINTR) {
            err = timer_.awaitConnected(socket_);
            socklen_t size = sizeof err;
            if (err == 0 && ::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &err, &size) != 0) {
                err = errno;
            }
        }
    }
    ::fcntl(socket_, F_SETFL, flags);
    // abort() shuts down a connect in progress; one that came while there was no socket yet ends
    // the open here.
    if (aborted_.load()) {
        closeSocket();
        RecordError(kAbortedError, kOperationConnect);
        return -1;
    }
    // Returns 0 when connected, an errno of the connect (Open then tries the next address) or -1
    // when the failure is already recorded.
    return err;
}

int VqProtocolClient::Open(const char* server, uint16_t serverPort, const char* secureMode) {
    clearError();
    // Once aborted, the object never opens again, as nothing here clears aborted_.
    if (!libraryReady_ || isOpen_ || aborted_.load()) {
        RecordError(kErrorBadUsage, 0);
        return -1;
    }
    if (server == nullptr || *server == '\0') {
        RecordError(kErrorBadParameter, 0);
        return -1;
    }
    // State of an earlier connection is dropped before the lookup, so the TLS reason, lookup text
    // and start symptoms describe this attempt only.
    releaseSsl();
    serverName_ = server;
    port_ = serverPort;
    sslFailureReason_.clear();
    lookupFailureText_.clear();
    plainStart_.clear();
    clearHandshakeSigns();

    in_addr addresses[kMaxAddresses];
    int count = 0;
    if (inet_pton(AF_INET, server, &addresses[0]) == 1) {
        count = 1;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int rc = getaddrinfo(server, nullptr, &hints, &list);
        if (rc != 0) {
            // errno is read at once: with EAI_SYSTEM it holds the cause.
            const int err = errno;
            lookupFailureText_ = rc == EAI_SYSTEM ? std::strerror(err) : gai_strerror(rc);
            RecordError(VqSocketError::fromLookup(rc, err), kOperationLookup);
            return -1;
        }
        for (addrinfo* a = list; a != nullptr && count < kMaxAddresses; a = a->ai_next) {
            if (a->ai_family == AF_INET) {
                addresses[count++] = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
            }
        }
        freeaddrinfo(list);
        // A name with only IPv6 addresses ends here, recorded as 11004, "Valid name, no data
        // record of requested type".
        if (count == 0) {
            lookupFailureText_ = "the name has no IPv4 address";
            RecordError(11004, kOperationLookup);
            return -1;
        }
    }

    int lastError = 0;
    // Addresses are tried in the resolver's order and the first to connect wins. A positive error
    // closes that socket and moves on; -1 stops at once. When every address fails, the errno of
    // the last one is recorded.
    for (int i = 0; i < count; ++i) {
        lastError = connectTo(&addresses[i]);
        if (lastError == 0) break;
        if (lastError < 0) return -1;  // socket or option failure, already recorded
        closeSocket();
    }
    if (lastError != 0) {
        recordSocketError(lastError, kOperationConnect);
        return -1;
    }

    // Only the secure mode "SSL", in any case, starts TLS at connect; any other value, null
    // included, leaves the connection plain.
    if (secureMode != nullptr && strcasecmp(secureMode, "SSL") == 0 && StartSsl() < 0) {
        releaseSsl();
        closeSocket();
        RecordError(kErrorSslStart, kOperationConnect);
        return -1;
    }
    // isOpen_ is set only after TLS succeeded, so a failed handshake leaves the object closed and
    // able to open again.
    isOpen_ = 1;
    return 0;
}

void VqProtocolClient::clearHandshakeSigns() {
    handshakeStart_.clear();
    handshakeFailed_ = false;
    certificateUntrusted_ = false;
    caFileUnreadable_ = false;
}

int VqProtocolClient::StartSsl() {
    // Reason, handshake signs, TLS objects and the error queue are all cleared, so the analysis
    // after a failed handshake sees only this attempt.
    sslFailureReason_.clear();
    clearHandshakeSigns();
    releaseSsl();
    sslActive_ = 0;
    ERR_clear_error();
    if (!VqTlsLibrary::initialise() || socket_ < 0) {
        sslFailureReason_ = "TLS library not ready";
        return -1;
    }
    sslContext_ = SSL_CTX_new(TLS_client_method());
    if (sslContext_ == nullptr) {
        sslFailureReason_ = openSslReason("cannot create the TLS context");
        return -1;
    }
    // A configured verifyHostName replaces the connected name for both SNI and the certificate
    // check, for example when the server is reached by address.
    const std::string& name =
        tlsOptions_.verifyHostName.empty() ? serverName_ : tlsOptions_.verifyHostName;
    const bool nameIsAddress = isIpv4Literal(name);
    // Without verifyPeer no trust store is loaded and no name is set to check.
    if (tlsOptions_.verifyPeer) {
        SSL_CTX_set_verify(sslContext_, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(sslContext_) != 1) {
            sslFailureReason_ = openSslReason("cannot load the trusted certificates");
            return -1;
        }
        // A CA file adds its authorities to the system's: an office's own CA, a provider's
        // private one. A file that cannot be loaded fails the handshake, so that the check is
        // never quietly left to the system's authorities alone.
        if (!tlsOptions_.caFile.empty() &&
            SSL_CTX_load_verify_locations(sslContext_, tlsOptions_.caFile.c_str(), nullptr) != 1) {
            caFileUnreadable_ = true;
            sslFailureReason_ = "cannot load the CA file " + tlsOptions_.caFile + ": " +
                                openSslReason("no certificate in it");
            return -1;
        }
    }
    ssl_ = SSL_new(sslContext_);
    if (ssl_ == nullptr) {
        sslFailureReason_ = openSslReason("cannot create the TLS connection");
        return -1;
    }
    // SNI carries host names only, so an address literal is not sent in it.
    if (!nameIsAddress) SSL_set_tlsext_host_name(ssl_, name.c_str());
    if (tlsOptions_.verifyPeer) {
        // An address is matched against the certificate's IP entries, a name against its DNS
        // names.
        const int set = nameIsAddress
                            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str())
                            : SSL_set1_host(ssl_, name.c_str());
        if (set != 1) {
            sslFailureReason_ = "cannot set the name to verify";
            return -1;
        }
    }
    // The BIO is handed tlsErrno_, the timer and handshakeStart_; the failure analysis below and
    // startSymptom read what it leaves in them.
    BIO* bio = VqTlsLibrary::newSocketBio(socket_, &tlsErrno_, &timer_, &handshakeStart_);
    if (bio == nullptr) {
        sslFailureReason_ = "cannot attach TLS to the socket";
        return -1;
    }
    // One BIO serves both directions; ssl_ takes ownership of it, and SSL_free in releaseSsl frees
    // it.
    SSL_set_bio(ssl_, bio, bio);
    tlsErrno_ = 0;
    // The handshake runs under the first-answer limit.
    timer_.startFirstAnswer(timer_.limits().firstAnswerMilliseconds, false);
    // A handshake the peer ends (result 0) fails as well: nothing usable follows it.
    if (SSL_connect(ssl_) != 1) {
        handshakeFailed_ = true;
        // Unverified, the chain is still checked and its verdict kept, but it failed nothing:
        // the handshake's own failure is the reason then.
        const long verify = SSL_get_verify_result(ssl_);
        // Reasons are tried in this order: a failed certificate check, a struck time limit, the
        // OpenSSL error queue, a socket errno, and last an ending by the peer.
        if (tlsOptions_.verifyPeer && verify != X509_V_OK) {
            sslFailureReason_ = X509_verify_cert_error_string(verify);
            certificateUntrusted_ = isUnknownAuthority(verify);
        } else if (timer_.struck() != VqTransferTimer::Limit::kNone) {
            sslFailureReason_ = timer_.describeStruck();
        } else if (ERR_peek_last_error() != 0) {
            sslFailureReason_ = openSslReason("handshake failed");
        } else if (tlsErrno_ != 0) {
            sslFailureReason_ = std::strerror(tlsErrno_);
        } else {
            sslFailureReason_ = "the server ended the handshake";
        }
        return -1;
    }
    sslActive_ = 1;
    return 0;
}

int VqProtocolClient::Close() {
    clearError();
    if (!libraryReady_ || !isOpen_) {
        RecordError(kErrorBadUsage, 0);
        return -1;
    }
    if (sslActive_ && ssl_ != nullptr) {
        // SSL_shutdown returns 0 when close_notify went out but the peer's has not arrived;
        // half-closing the socket for writing lets the second call read the peer's answer or meet
        // the end of the stream.
        if (SSL_shutdown(ssl_) == 0) {
            ::shutdown(socket_, SHUT_WR);
            SSL_shutdown(ssl_);
        }
    }
    sslActive_ = 0;
    releaseSsl();
    int result;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        // Closed under the lock, as in closeSocket, so abort() cannot reach a reused descriptor.
        result = ::close(socket_);
        if (result != 0) err = errno;
        socket_ = -1;
    }
    // Linux releases the descriptor even when close reports an error, so the connection is gone.
    isOpen_ = 0;
    // EINTR from close is not reported, since the descriptor is released anyway.
    if (result != 0 && err != EINTR) {
        recordSocketError(err, kOperationClose);
        return -1;
    }
    return 0;
}

int VqProtocolClient::Send(const char* data, int length) {
    clearError();
    if (!libraryReady_ || !isOpen_) {
        RecordError(kErrorBadUsage, 0);
        return 0;
    }
    // A length below 1 sends nothing and returns 0 with no error set.
    if (length < 1) return 0;
    int sent = 0;
    // Loops until every byte is out; a failure returns the count sent so far, so a result below
    // length means the connection broke.
    while (sent < length) {
        if (sslActive_) {
            tlsErrno_ = 0;
            const int n = SSL_write(ssl_, data + sent, length - sent);
            if (n <= 0) {
                sslFailureReason_ = openSslReason("TLS write failed");
                // A TLS write failure with no socket errno is recorded as a reset.
                recordSocketError(tlsErrno_ != 0 ? tlsErrno_ : ECONNRESET, kOperationSend);
                ERR_clear_error();
                return sent;
            }
            sent += n;
        } else {
            // Plain sends wait for writability under the timer's limit; EINTR or EAGAIN after that
            // only retries.
            if (const int err = timer_.awaitWritable(socket_); err != 0) {
                recordSocketError(err, kOperationSend);
                return sent;
            }
            const ssize_t n = ::send(socket_, data + sent, static_cast<size_t>(length - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                recordSocketError(errno, kOperationSend);
                return sent;
            }
            sent += static_cast<int>(n);
        }
    }
    return sent;
}

int VqProtocolClient::Receive(char* buffer, int size) {
    clearError();
    if (!libraryReady_ || !isOpen_) {
        RecordError(kErrorBadUsage, 0);
        return 0;
    }
    // One byte is kept for the NUL written at buffer[got], so a buffer of 8192 reads at most 8191
    // bytes, the piece size of VqLineReader.
    if (size < 2) return 0;
    int got;
    if (sslActive_) {
        tlsErrno_ = 0;
        got = SSL_read(ssl_, buffer, size - 1);
        if (got <= 0) {
            const int reason = SSL_get_error(ssl_, got);
            const unsigned long code = ERR_peek_last_error();
            // Order matters: an abort is reported whatever the TLS cause, and an unexpected end of
            // the stream counts as the peer closing, like a clean close_notify.
            if (aborted_.load()) {
                RecordError(kAbortedError, kOperationReceive);
            } else if (reason == SSL_ERROR_SYSCALL && tlsErrno_ != 0) {
                recordSocketError(tlsErrno_, kOperationReceive);
            } else if (reason == SSL_ERROR_SSL &&
                       ERR_GET_REASON(code) != SSL_R_UNEXPECTED_EOF_WHILE_READING) {
                sslFailureReason_ = openSslReason("TLS read failed");
                RecordError(kErrorSslStart, kOperationReceive);
            } else {
                peerClosed_ = true;
            }
            ERR_clear_error();
            // 0 is the single result for both a failure and an end of stream; callers tell them
            // apart by the error state or peerClosed_.
            got = 0;
        }
    } else {
        ssize_t n;
        int err = 0;
        for (;;) {
            // Each read waits under the timer's limit first; recv itself never blocks, and EINTR
            // or EAGAIN go back to waiting.
            err = timer_.awaitReadable(socket_);
            if (err != 0) break;
            n = ::recv(socket_, buffer, static_cast<size_t>(size - 1), MSG_DONTWAIT);
            if (n >= 0) break;
            if (errno != EINTR && errno != EAGAIN) {
                err = errno;
                break;
            }
        }
        if (err != 0) {
            recordSocketError(err, kOperationReceive);
            n = 0;
        } else if (n == 0 && aborted_.load()) {
            RecordError(kAbortedError, kOperationReceive);
        } else if (n == 0) {
            peerClosed_ = true;
        } else {
            timer_.received(n);
            // Only plain data feeds plainStart_, up to kFirstBytesKept bytes, so startSymptom can
            // recognise a TLS server reached without TLS.
            if (plainStart_.size() < VqTlsLibrary::kFirstBytesKept) {
                plainStart_.append(buffer,
                                   std::min(VqTlsLibrary::kFirstBytesKept - plainStart_.size(),
                                            static_cast<std::size_t>(n)));
            }
        }
        got = static_cast<int>(n);
    }
    buffer[got] = '\0';
    return got;
}

int VqProtocolClient::SetReceiveTimeout(int seconds) {
    receiveTimeout_ = seconds;
    timer_.setReceiveTimeoutMilliseconds(receiveTimeoutMilliseconds());
    // Applied to the socket at once only while open; otherwise connectTo applies it to the next
    // socket.
    if (isOpen_ && applyReceiveTimeout() != 0) {
        recordSocketError(errno, kOperationTimeout);
        return -1;
    }
    return 0;
}

std::string VqProtocolClient::connectionFailureReason() const {
    // Precedence: a struck time limit, then a close by the peer, then the recorded error. Error 0
    // and numbers at or above kErrorSslStart give an empty text, and lookup errors 11001 to 11004
    // prefer the resolver's own words.
    if (timer_.struck() != VqTransferTimer::Limit::kNone) return timer_.describeStruck();
    if (peerClosed_) return "the server closed the connection";
    // A TLS failure gives its own reason (sslFailureReason); usage errors are no network reason.
    if (errorCode_ == 0 || errorCode_ >= kErrorSslStart) return "";
    if (errorCode_ >= 11001 && errorCode_ <= 11004 && !lookupFailureText_.empty()) {
        return lookupFailureText_;
    }
    return errorText_;
}

VqProtocolClient::StartSymptom VqProtocolClient::startSymptom() const {
    // Checks run from most to least specific: CA file and certificate problems come before time
    // limits, and the shape of the received bytes is judged last. kTlsToPlainText needs no
    // handshake attempted and TLS-like bytes on a plain connection.
    if (caFileUnreadable_) return StartSymptom::kCaFileUnreadable;
    if (certificateUntrusted_) return StartSymptom::kUntrustedCertificate;
    if (timer_.struck() == VqTransferTimer::Limit::kFirstAnswer) {
        return StartSymptom::kSilentServer;
    }
    if (timer_.struck() == VqTransferTimer::Limit::kConnect) {
        return StartSymptom::kUnansweredConnect;
    }
    if (handshakeFailed_ && looksLikePlainText(handshakeStart_)) {
        return StartSymptom::kPlainTextToTls;
    }
    if (!sslActive_ && !handshakeFailed_ && looksLikeTlsRecord(plainStart_)) {
        return StartSymptom::kTlsToPlainText;
    }
    return StartSymptom::kNone;
}

std::string VqProtocolClient::localAddressLiteral() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return "";
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    // The address is wrapped in square brackets as an address literal; without a socket, or when
    // getsockname fails, the result is empty.
    return std::string("[") + text + "]";
}
