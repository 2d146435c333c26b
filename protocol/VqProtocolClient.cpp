#include "protocol/VqProtocolClient.h"

#include "protocol/VqSocketError.h"
#include "protocol/VqTlsLibrary.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxAddresses = 100;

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

constexpr int kAbortedError = 10053;

bool IsIpv4Literal(const std::string& name) {
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

// The first OpenSSL error of this thread's queue in words, or `fallback`.
std::string OpenSslReason(const char* fallback) {
    const unsigned long code = ERR_peek_last_error();
    if (code == 0) return fallback;
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : fallback;
}

}  // namespace

VqProtocolClient::VqProtocolClient() {
    // Sockets need no start-up on this platform; only the TLS library does.
    if (!VqTlsLibrary::Initialise()) {
        RecordError(kErrorSslStart, kOperationStartup);
        return;
    }
    libraryReady = 1;
}

VqProtocolClient::~VqProtocolClient() {
    if (isOpen) Close();
    ReleaseSsl();
    CloseSocket();
}

const char* VqProtocolClient::TextForError(int error) {
    for (const ErrorTextRow& row : kErrorTexts) {
        if (row.error == error) return row.text;
    }
    return "Unknown error";
}

void VqProtocolClient::ClearError() {
    failureCode = 0;
    failureText = "";
    errorCode = 0;
    errorText = "No error";
}

void VqProtocolClient::RecordError(int error, int operation) {
    errorCode = error;
    errorText = TextForError(error);
    for (const FailureRow& row : kFailureTable) {
        if (row.operation == operation && error >= row.firstError && error <= row.lastError) {
            failureCode = row.failureCode;
            failureText = row.failureText;
            return;
        }
    }
}

void VqProtocolClient::RecordSocketError(int err, int operation) {
    RecordError(aborted.load() ? kAbortedError : VqWinsockErrorFromErrno(err), operation);
}

void VqProtocolClient::CloseSocket() {
    std::lock_guard<std::mutex> lock(socketMutex);
    if (socket >= 0) {
        ::close(socket);
        socket = -1;
    }
}

void VqProtocolClient::ReleaseSsl() {
    if (ssl != nullptr) SSL_free(ssl);
    if (sslContext != nullptr) SSL_CTX_free(sslContext);
    ssl = nullptr;
    sslContext = nullptr;
}

void VqProtocolClient::Abort() {
    std::lock_guard<std::mutex> lock(socketMutex);
    aborted.store(true);
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

int VqProtocolClient::ApplyReceiveTimeout() {
    const long long milliseconds =
        receiveTimeout < 2147483 ? static_cast<long long>(receiveTimeout) * 1000 : 2147483647LL;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Makes a fresh socket with the receive time-out and connects it. 0, or the Winsock number of the
// failure with its operation recorded.
int VqProtocolClient::ConnectTo(const void* address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        RecordSocketError(errno, kOperationSocket);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(socketMutex);
        socket = fd;
    }
    if (ApplyReceiveTimeout() != 0) {
        const int err = errno;
        CloseSocket();
        RecordSocketError(err, kOperationTimeout);
        return -1;
    }
    // Commands and message pieces are written whole; never let them wait for a delayed ACK.
    const int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, address, sizeof target.sin_addr);
    int result;
    do {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    } while (result != 0 && errno == EINTR);
    const int err = result == 0 ? 0 : errno;
    // Abort shuts down a connect in progress; one that came while there was no socket yet ends the
    // open here.
    if (aborted.load()) {
        CloseSocket();
        RecordError(kAbortedError, kOperationConnect);
        return -1;
    }
    return err;
}

int VqProtocolClient::Open(const char* server, uint16_t serverPort, const char* secureMode) {
    ClearError();
    if (!libraryReady || isOpen || aborted.load()) {
        RecordError(kErrorBadUsage, 0);
        return -1;
    }
    if (server == nullptr || *server == '\0') {
        RecordError(kErrorBadParameter, 0);
        return -1;
    }
    ReleaseSsl();
    serverName = server;
    port = serverPort;
    sslFailureReason.clear();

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
            RecordError(VqWinsockErrorFromLookup(rc, errno), kOperationLookup);
            return -1;
        }
        for (addrinfo* a = list; a != nullptr && count < kMaxAddresses; a = a->ai_next) {
            if (a->ai_family == AF_INET) {
                addresses[count++] = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
            }
        }
        freeaddrinfo(list);
        if (count == 0) {
            RecordError(11004, kOperationLookup);
            return -1;
        }
    }

    int lastError = 0;
    for (int i = 0; i < count; ++i) {
        lastError = ConnectTo(&addresses[i]);
        if (lastError == 0) break;
        if (lastError < 0) return -1;  // socket or option failure, already recorded
        CloseSocket();
    }
    if (lastError != 0) {
        RecordSocketError(lastError, kOperationConnect);
        return -1;
    }

    if (secureMode != nullptr && strcasecmp(secureMode, "SSL") == 0 && StartSsl() < 0) {
        ReleaseSsl();
        CloseSocket();
        RecordError(kErrorSslStart, kOperationConnect);
        return -1;
    }
    isOpen = 1;
    return 0;
}

int VqProtocolClient::StartSsl() {
    sslFailureReason.clear();
    ReleaseSsl();
    sslActive = 0;
    ERR_clear_error();
    if (!VqTlsLibrary::Initialise() || socket < 0) {
        sslFailureReason = "TLS library not ready";
        return -1;
    }
    sslContext = SSL_CTX_new(TLS_client_method());
    if (sslContext == nullptr) {
        sslFailureReason = OpenSslReason("cannot create the TLS context");
        return -1;
    }
    const std::string& name =
        tlsOptions.verifyHostName.empty() ? serverName : tlsOptions.verifyHostName;
    const bool nameIsAddress = IsIpv4Literal(name);
    if (tlsOptions.verifyPeer) {
        SSL_CTX_set_verify(sslContext, SSL_VERIFY_PEER, nullptr);
        const int loaded =
            tlsOptions.caFile.empty()
                ? SSL_CTX_set_default_verify_paths(sslContext)
                : SSL_CTX_load_verify_locations(sslContext, tlsOptions.caFile.c_str(), nullptr);
        if (loaded != 1) {
            sslFailureReason = OpenSslReason("cannot load the trusted certificates");
            return -1;
        }
    }
    ssl = SSL_new(sslContext);
    if (ssl == nullptr) {
        sslFailureReason = OpenSslReason("cannot create the TLS connection");
        return -1;
    }
    if (!nameIsAddress) SSL_set_tlsext_host_name(ssl, name.c_str());
    if (tlsOptions.verifyPeer) {
        const int set = nameIsAddress
                            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str())
                            : SSL_set1_host(ssl, name.c_str());
        if (set != 1) {
            sslFailureReason = "cannot set the name to verify";
            return -1;
        }
    }
    BIO* bio = VqTlsLibrary::NewSocketBio(socket, &tlsErrno);
    if (bio == nullptr) {
        sslFailureReason = "cannot attach TLS to the socket";
        return -1;
    }
    SSL_set_bio(ssl, bio, bio);
    tlsErrno = 0;
    // A handshake the peer ends (result 0) fails as well: nothing usable follows it.
    if (SSL_connect(ssl) != 1) {
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            sslFailureReason = X509_verify_cert_error_string(verify);
        } else if (ERR_peek_last_error() != 0) {
            sslFailureReason = OpenSslReason("handshake failed");
        } else if (tlsErrno != 0) {
            sslFailureReason = std::strerror(tlsErrno);
        } else {
            sslFailureReason = "the server ended the handshake";
        }
        return -1;
    }
    sslActive = 1;
    return 0;
}

int VqProtocolClient::Close() {
    ClearError();
    if (!libraryReady || !isOpen) {
        RecordError(kErrorBadUsage, 0);
        return -1;
    }
    if (sslActive && ssl != nullptr) {
        if (SSL_shutdown(ssl) == 0) {
            ::shutdown(socket, SHUT_WR);
            SSL_shutdown(ssl);
        }
    }
    sslActive = 0;
    ReleaseSsl();
    int result;
    int err = 0;
    {
        std::lock_guard<std::mutex> lock(socketMutex);
        result = ::close(socket);
        if (result != 0) err = errno;
        socket = -1;
    }
    // Linux releases the descriptor even when close reports an error, so the connection is gone.
    isOpen = 0;
    if (result != 0 && err != EINTR) {
        RecordSocketError(err, kOperationClose);
        return -1;
    }
    return 0;
}

int VqProtocolClient::Send(const char* data, int length) {
    ClearError();
    if (!libraryReady || !isOpen) {
        RecordError(kErrorBadUsage, 0);
        return 0;
    }
    if (length < 1) return 0;
    int sent = 0;
    while (sent < length) {
        if (sslActive) {
            tlsErrno = 0;
            const int n = SSL_write(ssl, data + sent, length - sent);
            if (n <= 0) {
                sslFailureReason = OpenSslReason("TLS write failed");
                RecordSocketError(tlsErrno != 0 ? tlsErrno : ECONNRESET, kOperationSend);
                ERR_clear_error();
                return sent;
            }
            sent += n;
        } else {
            const ssize_t n =
                ::send(socket, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                RecordSocketError(errno, kOperationSend);
                return sent;
            }
            sent += static_cast<int>(n);
        }
    }
    return sent;
}

int VqProtocolClient::Receive(char* buffer, int size) {
    ClearError();
    if (!libraryReady || !isOpen) {
        RecordError(kErrorBadUsage, 0);
        return 0;
    }
    if (size < 2) return 0;
    int got;
    if (sslActive) {
        tlsErrno = 0;
        got = SSL_read(ssl, buffer, size - 1);
        if (got <= 0) {
            const int reason = SSL_get_error(ssl, got);
            const unsigned long code = ERR_peek_last_error();
            if (aborted.load()) {
                RecordError(kAbortedError, kOperationReceive);
            } else if (reason == SSL_ERROR_SYSCALL && tlsErrno != 0) {
                RecordSocketError(tlsErrno, kOperationReceive);
            } else if (reason == SSL_ERROR_SSL &&
                       ERR_GET_REASON(code) != SSL_R_UNEXPECTED_EOF_WHILE_READING) {
                sslFailureReason = OpenSslReason("TLS read failed");
                RecordError(kErrorSslStart, kOperationReceive);
            }
            ERR_clear_error();
            got = 0;
        }
    } else {
        ssize_t n;
        do {
            n = ::recv(socket, buffer, static_cast<size_t>(size - 1), 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            RecordSocketError(errno, kOperationReceive);
            n = 0;
        } else if (n == 0 && aborted.load()) {
            RecordError(kAbortedError, kOperationReceive);
        }
        got = static_cast<int>(n);
    }
    buffer[got] = '\0';
    return got;
}

int VqProtocolClient::SetReceiveTimeout(int seconds) {
    receiveTimeout = seconds;
    if (isOpen && ApplyReceiveTimeout() != 0) {
        RecordSocketError(errno, kOperationTimeout);
        return -1;
    }
    return 0;
}

std::string VqProtocolClient::LocalAddressLiteral() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        return "";
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return std::string("[") + text + "]";
}
