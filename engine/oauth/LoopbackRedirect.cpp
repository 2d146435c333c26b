#include "engine/oauth/LoopbackRedirect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/oauth/AuthorizationRequest.h"

namespace {

// Poll slice of the wait: a cancel() is noticed within about this long.
constexpr int kSliceMilliseconds = 100;
// How long each read of a request may wait for more bytes.
constexpr int kRequestMilliseconds = 5000;

std::string systemText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a browser that has already closed the connection from raising
        // SIGPIPE; a failed send just drops the rest of the page.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void answer(int fd, const char* status, const std::string& message) {
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>VelquorinMail</title></head>"
        "<body><p>" +
        message + "</p></body></html>\n";
    sendAll(fd, std::string("HTTP/1.1 ") + status +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(page.size()) + "\r\n\r\n" + page);
}

// The request head, up to the empty line; empty when it did not come in time or in size.
std::string readHead(int fd) {
    std::string head;
    char buffer[1024];
    // Reads until the blank line that ends the head or until the size cap; a peer that closes
    // early leaves what came so far.
    while (head.find("\r\n\r\n") == std::string::npos &&
           head.size() < LoopbackRedirect::kMaxRequestBytes) {
        pollfd p{fd, POLLIN, 0};
        // A client silent for 5 s yields an empty head, which handle() then rejects as not a GET.
        if (::poll(&p, 1, kRequestMilliseconds) <= 0) return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

// HTML-safe: the page only ever shows our own texts, but they may quote a provider's error name.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

LoopbackRedirect::~LoopbackRedirect() {
    if (listener_ >= 0) ::close(listener_);
}

OAuthStatus LoopbackRedirect::open() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return OAuthStatus(OAuthStatus::Code::Temporary,
                           systemText("Cannot listen for the sign-in's answer", errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads which one.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close() can change it, and listener_ goes back to -1 so the
        // destructor and waitForCode see no listener.
        const int error = errno;
        ::close(listener_);
        listener_ = -1;
        return OAuthStatus(
            OAuthStatus::Code::Temporary,
            systemText("Cannot listen on 127.0.0.1 for the sign-in's answer", error));
    }
    port_ = ntohs(address.sin_port);
    return {};
}

std::string LoopbackRedirect::redirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

OAuthStatus LoopbackRedirect::waitForCode(std::string_view expectedState,
                                          std::chrono::milliseconds timeout, std::string& code) {
    if (listener_ < 0) {
        return OAuthStatus(OAuthStatus::Code::Temporary, "The sign-in's listener is not open");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cancelled_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return OAuthStatus(OAuthStatus::Code::Temporary,
                               "The browser did not come back from the sign-in in time",
                               "Sign in again");
        }
        pollfd p{listener_, POLLIN, 0};
        // Waits at most the smaller of the time left and the slice: with 40 ms left it polls 40
        // ms, otherwise 100 ms.
        const int ready =
            ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), kSliceMilliseconds)));
        if (ready <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is not fatal; the loop goes back to its deadline and cancel checks.
        if (connection < 0) continue;
        OAuthStatus status;
        const Outcome outcome = handle(connection, expectedState, code, status);
        ::close(connection);
        if (outcome == Outcome::Done) return status;
    }
    return OAuthStatus(OAuthStatus::Code::Temporary, "The sign-in was cancelled");
}

LoopbackRedirect::Outcome LoopbackRedirect::handle(int connection, std::string_view expectedState,
                                                   std::string& code, OAuthStatus& status) {
    const std::string head = readHead(connection);
    // "GET /?code=...&state=... HTTP/1.1"
    const std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    // Needs a GET line with two separate spaces. For "GET /?code=a&state=b HTTP/1.1" the target is
    // "/?code=a&state=b" and the query is "code=a&state=b". An empty head also lands here.
    if (line.rfind("GET ", 0) != 0 || firstSpace == lastSpace) {
        answer(connection, "400 Bad Request", "Not a sign-in answer.");
        return Outcome::NotASignIn;
    }
    const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::size_t question = target.find('?');
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    // A target with no code, error or state, such as /favicon.ico, gets 404 and the wait goes on.
    if (query.find("code=") == std::string::npos && query.find("error=") == std::string::npos &&
        query.find("state=") == std::string::npos) {
        answer(connection, "404 Not Found", "Not a sign-in answer.");
        return Outcome::NotASignIn;
    }
    status = codeFromQuery(query, expectedState, code);
    if (status) {
        answer(connection, "200 OK",
               "The sign-in went through. You can close this window and return to "
               "VelquorinMail.");
    } else {
        answer(connection, "400 Bad Request",
               "The sign-in did not go through: " + escaped(status.toString()));
    }
    return Outcome::Done;
}
