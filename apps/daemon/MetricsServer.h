// MetricsServer: the service's metrics endpoint, a deliberately small HTTP/1.1 server: it answers
// `GET /metrics` with the body a provider renders, anything else with 404 or 405, and closes the
// connection after each answer.
//
// It listens on one address, the loopback address unless another is given, and serves one
// connection at a time on a thread of its own, so a slow client never delays the gateway's
// schedule. Bounded: a request head over kMaxRequest bytes gets 431, a client that has not sent
// its request within kClientTimeout (or does not read the answer) is dropped.
//
// Threads: open() and the destructor on the owner's thread; the provider is called on the
// server's thread and must be safe to call from there.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>

struct MetricsAddress {
    std::string host;  // a numeric IPv4 or IPv6 address
    int port = 0;

    // "PORT" (the loopback address), "ADDRESS:PORT" or "[IPV6]:PORT"; nothing when malformed.
    static std::optional<MetricsAddress> parse(std::string_view text);
    std::string text() const;
};

class MetricsServer {
public:
    static constexpr std::size_t kMaxRequest = 8192;
    static constexpr std::chrono::seconds kClientTimeout{5};

    using BodyProvider = std::function<std::string()>;

    explicit MetricsServer(BodyProvider provider) : provider_(std::move(provider)) {}
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens on `address` and starts serving; false with the reason in `error` (for example
    // "Address already in use") when the address cannot be had.
    bool open(const MetricsAddress& address, std::string& error);
    // The port it listens on (the one the system chose when asked for port 0).
    int port() const { return port_; }

private:
    void serve();
    void answer(int client);

    BodyProvider provider_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a pipe that ends serve() when written to
    int port_ = 0;
    std::thread thread_;
};
