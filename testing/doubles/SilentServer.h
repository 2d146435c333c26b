// SilentServer: a TCP listener on 127.0.0.1 that never accepts and never answers.
//
// The kernel completes connections into the listen backlog, so a client connects and then
// blocks in its first receive until it is aborted. With its queue filled (fillQueue), a further
// connection attempt is not answered at all, as when a firewall drops it. Closed with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "testing/doubles/LoopbackListener.h"

class SilentServer {
public:
    // `backlog` as listen(2) takes it: 0 leaves room for one connection.
    explicit SilentServer(int backlog = 8) : fd_(LoopbackListener::open(backlog, port_)) {}
    ~SilentServer() {
        if (filler_ >= 0) ::close(filler_);
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Takes the room of a server made with backlog 0 with a connection of its own, kept open:
    // the system then drops the SYN of the next attempt without a reply.
    void fillQueue() {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

private:
    std::uint16_t port_ = 0;  // before fd_, which sets it
    int fd_ = -1;
    int filler_ = -1;
};
