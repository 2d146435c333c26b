/*
 * Parses the listening address and runs the small metrics HTTP server. open() binds and listens,
 * records the bound port, creates the wake pipe and only then starts the thread that runs serve().
 * serve() waits on the listener and the pipe's read end, accepts one client at a time and hands it
 * to answer(). answer() reads the request head, routes it and writes a single response with
 * sendAll(), all under one per-client deadline. The destructor writes a byte to the pipe to end
 * serve(), joins the thread and only then closes the descriptors, so the thread never waits on a
 * closed one.
 */
#include "apps/daemon/MetricsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "apps/daemon/HealthMetrics.h"

std::optional<MetricsAddress> MetricsAddress::parse(std::string_view text) {
    MetricsAddress address{"127.0.0.1", 0};
    std::string_view port = text;
    // Splitting at the last colon lets a bracketed IPv6 address keep its own colons: "[::1]:9100"
    // gives host ::1 and port 9100, and "9100" keeps 127.0.0.1. "::1:9100" is refused because its
    // host part still holds a colon, and ":9100" because the host is empty.
    if (std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string_view::npos) {
            return std::nullopt;  // an IPv6 address needs its brackets
        }
        if (host.empty()) return std::nullopt;
        address.host = std::string(host);
    }
    // The whole port text must be digits: "91x", "" and "70000" are refused, while 0 is accepted
    // so that the system picks a port.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    if (ec != std::errc() || end != port.data() + port.size() || port.empty() || address.port < 0 ||
        address.port > 65535) {
        return std::nullopt;
    }
    addrinfo hints{};
    // AI_NUMERICHOST makes this a syntax check with no name lookup: "localhost" is refused, and
    // the result is only freed.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    ::freeaddrinfo(found);
    return address;
}

std::string MetricsAddress::text() const {
    // The inverse of parse(): a host with a colon is bracketed again, so ::1 with port 9100 gives
    // "[::1]:9100".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

MetricsServer::~MetricsServer() {
    if (thread_.joinable()) {
        // The byte makes the pipe readable, which wakes serve()'s poll; the descriptors are closed
        // only after the join. A failed open() also leaves its listener to be closed here.
        char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

bool MetricsServer::open(const MetricsAddress& address, std::string& error) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    // Only the first address returned is used for the socket and the bind.
    if (int failed = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found)) {
        error = ::gai_strerror(failed);
        return false;
    }
    listener_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a restarted service bind a port whose earlier connections are still in
    // TIME_WAIT.
    int reuse = 1;
    const bool listening =
        listener_ >= 0 &&
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
        ::bind(listener_, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listener_, 16) == 0;
    // errno is saved before freeaddrinfo(), which may overwrite it.
    const int reason = errno;
    ::freeaddrinfo(found);
    if (!listening) {
        error = std::strerror(reason);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    // The port is read back from the socket, so port() reports the one the system chose when 0 was
    // asked for.
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    // When the pipe cannot be made, no thread is started; the listener stays open until the
    // destructor.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

void MetricsServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A readable or broken wake pipe ends the loop, even with a client waiting to be accepted.
        if (fds[1].revents != 0) return;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, e.g. a client that went away first, only skips to the next wait.
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

namespace {

// Sends all of `data` before `deadline`; false when the client does not take it in time.
bool sendAll(int client, std::string_view data, std::chrono::steady_clock::time_point deadline) {
    while (!data.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{client, POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        ssize_t sent = ::send(client, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string response(const char* status, std::string_view contentType, std::string_view body) {
    // Content-Length always gives the body's size, and the connection is closed after each answer.
    std::string head =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + std::string(contentType) +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return head + std::string(body);
}

}  // namespace

void MetricsServer::answer(int client) {
    // One deadline covers both reading the request and sending the answer, so one client holds up
    // the next for at most kClientTimeout.
    const auto deadline = std::chrono::steady_clock::now() + kClientTimeout;
    std::string request;
    char buffer[2048];
    // The request head only: a GET has no body worth reading.
    while (request.find("\r\n\r\n") == std::string::npos) {
        // The limit is checked before each read, so a head completed by the read that crosses 8192
        // bytes is still served.
        if (request.size() > kMaxRequest) {
            sendAll(client, response("431 Request Header Fields Too Large", "text/plain", ""),
                    deadline);
            return;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{client, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return;
        ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        // A client that closes before finishing its head gets no answer.
        if (got == 0) return;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /metrics?x=1 HTTP/1.1" the method is GET and the target /metrics?x=1, cut at '?' to
    // /metrics.
    const std::string_view line = std::string_view(request).substr(0, request.find("\r\n"));
    const std::size_t methodEnd = line.find(' ');
    const std::size_t targetEnd = line.find(' ', methodEnd + 1);
    // A request line with fewer than two spaces cannot be split into a method and a target.
    if (methodEnd == std::string_view::npos || targetEnd == std::string_view::npos) {
        sendAll(client, response("400 Bad Request", "text/plain", ""), deadline);
        return;
    }
    const std::string_view method = line.substr(0, methodEnd);
    std::string_view target = line.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    target = target.substr(0, target.find('?'));
    // The path is checked first, so a POST to another path gets 404 rather than 405.
    if (target != "/metrics") {
        sendAll(client, response("404 Not Found", "text/plain", "Not found; try /metrics\n"),
                deadline);
    } else if (method != "GET" && method != "HEAD") {
        sendAll(client, response("405 Method Not Allowed", "text/plain", ""), deadline);
    } else {
        std::string whole = response("200 OK", healthMetrics::kContentType, provider_());
        // HEAD keeps the full head, Content-Length included, and drops the body.
        if (method == "HEAD") whole.resize(whole.find("\r\n\r\n") + 4);
        sendAll(client, whole, deadline);
    }
}
