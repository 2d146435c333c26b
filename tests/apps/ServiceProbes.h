// Probes of the service's faces for the tests: a stand-in for systemd's notify socket, one HTTP
// exchange with the metrics endpoint, and promtool's verdict on a scrape. Test thread only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "testing/folders/TempWorkFolder.h"

// A stand-in for systemd's notify socket, set in the environment while it lives.
class NotifySocket {
public:
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    explicit NotifySocket(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        timeval limit{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(fd_);
    }
    // The next datagram, or "(none)" after 5 s.
    std::string next() {
        char buffer[4096];
        ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        return got < 0 ? "(none)" : std::string(buffer, static_cast<std::size_t>(got));
    }

private:
    int fd_ = -1;
};

// Sends `request` to 127.0.0.1:port and returns all the server wrote before it closed.
inline std::string exchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
    ::close(fd);
    return reply;
}

// promtool's verdict on `body`: its exit status and everything it printed.
inline std::optional<std::pair<int, std::string>> promtoolCheck(const std::string& body) {
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) return std::nullopt;
    TempWorkFolder work;
    writeBytes(work.file("metrics.txt"), body);
    const std::string command = "promtool check metrics < " + work.file("metrics.txt") + " > " +
                                work.file("lint") + " 2>&1";
    int status = std::system(command.c_str());
    return std::make_pair(WEXITSTATUS(status), readBytes(work.file("lint")));
}
