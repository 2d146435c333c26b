/*
 * Lists the unique ids of a local POP3 mailbox over a plain loopback TCP connection.
 * LineConnection owns the socket and a receive buffer from which it cuts lines ending in CR LF.
 * peekUidls reads the greeting, logs in, asks for UIDL, collects lines up to the lone dot and
 * quits.
 */
#include "tests/powercut/Pop3Peek.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class LineConnection {
public:
    explicit LineConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect closes the socket and leaves fd_ at -1, which isOpen reports; peekUidls
        // checks this before anything else.
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LineConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool send(const std::string& line) {
        const std::string bytes = line + "\r\n";
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a partial send counts as a
        // failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next line without its CR LF; nothing when the connection ended.
    std::optional<std::string> line() {
        for (;;) {
            // Bytes after the first CR LF stay in the buffer, so several lines from one recv are
            // returned one per call; a bare LF does not end a line.
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return text;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            // A closed peer (0) or an error ends reading, and any partial line still buffered is
            // not returned.
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Sends a command and tells whether its reply is positive.
    bool command(const std::string& text, std::string& reply) {
        if (!send(text)) return false;
        // A missing reply becomes empty text, which does not start with +OK.
        reply = line().value_or("");
        return reply.starts_with("+OK");
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace

std::optional<std::vector<std::string>> peekUidls(std::uint16_t port, const std::string& user,
                                                  const std::string& password, std::string& error) {
    LineConnection server(port);
    std::string reply;
    if (!server.isOpen() || !server.line().value_or("").starts_with("+OK")) {
        error = "no POP3 greeting on port " + std::to_string(port);
        return std::nullopt;
    }
    if (!server.command("USER " + user, reply) || !server.command("PASS " + password, reply) ||
        !server.command("UIDL", reply)) {
        // reply holds the answer to the last refused command, or nothing useful when sending
        // failed.
        error = "POP3 refused: " + reply;
        return std::nullopt;
    }
    std::vector<std::string> uids;
    for (std::optional<std::string> line = server.line(); line && *line != ".";
         line = server.line()) {
        // "<number> <uid>", in message-number order.
        uids.push_back(line->substr(line->find(' ') + 1));
    }
    (void)server.command("QUIT", reply);
    return uids;
}
