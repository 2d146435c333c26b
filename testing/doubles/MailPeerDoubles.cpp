/*
 * Runs two loopback mail servers on a shared base. The base constructor opens the listener, the
 * derived constructor calls start(), and a worker thread accepts connections one at a time,
 * wrapping each in a Connection and passing it to the derived serve() until that returns. Every
 * byte read from any client is appended to the transcript under the shared mutex. The POP3 mailbox
 * works on a per-session copy of its messages and writes the unmarked ones back only at QUIT. The
 * SMTP receiver undoes dot-stuffing and stores each message's data.
 */
#include "testing/doubles/MailPeerDoubles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "testing/doubles/LoopbackListener.h"

namespace {

// The number after a command's name ("RETR 2" -> 2), or 0.
std::size_t argumentOf(const std::string& line) {
    // strtoul parses from just after the first space. A line without a space, or with no digits
    // there ("RETR x"), gives 0, which callers treat as "no message number".
    const std::size_t space = line.find(' ');
    return space == std::string::npos ? 0 : std::strtoul(line.c_str() + space + 1, nullptr, 10);
}

// A multi-line reply's body: dot-stuffed, then the final ".".
std::string dataReply(const std::string& first, const std::string& text) {
    // A line of text that starts with '.' gets one more, so ".x\r\n" is sent as "..x\r\n". Empty
    // text yields just the first line and ".\r\n", which is how an empty listing is sent.
    std::string out = first + "\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // The end index includes the CR LF, so each line is copied with its own line end; a last
        // line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 2;
        if (text[start] == '.') out += '.';
        out.append(text, start, end - start);
        start = end;
    }
    // Puts the terminator on a line of its own even when the text lacks a final CR LF.
    if (!out.ends_with("\r\n")) out += "\r\n";
    return out + ".\r\n";
}

}  // namespace

// port_ is declared before listener_, so it is already initialized when open() writes the chosen
// port into it. Throws when open() returns -1.
LoopbackLineServer::LoopbackLineServer() : listener_(LoopbackListener::open(4, port_)) {
    if (listener_ < 0) throw std::runtime_error("mail peer double: cannot listen on 127.0.0.1");
}

LoopbackLineServer::~LoopbackLineServer() {
    // stopping_ is set before the shutdown, so the loop sees it once the shutdown wakes its poll.
    // Joining waits for any connection being served; a silent client can hold this for up to 10 s
    // per read. The listener is closed only after the join.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes the worker's poll at once
    if (worker_.joinable()) worker_.join();
    if (listener_ >= 0) ::close(listener_);
}

void LoopbackLineServer::start() {
    // The thread calls the virtual serve(), so start() must come after the derived object's state
    // is built, which is why the derived constructors call it.
    worker_ = std::thread([this] { run(); });
}

std::string LoopbackLineServer::transcript() const {
    MutexLock lock(mutex_);
    return transcript_;
}

void LoopbackLineServer::run() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // A one-second timeout makes the loop recheck stopping_ at least once a second; anything
        // but one ready descriptor loops again.
        if (::poll(&waiting, 1, 1000) != 1) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Connections are served strictly in sequence; a second client waits in the backlog of 4
        // until serve() returns.
        Connection connection(*this, fd);
        serve(connection);
        ::close(fd);
    }
}

bool LoopbackLineServer::Connection::readByte(char& c) {
    pollfd p{fd_, POLLIN, 0};
    // The byte goes into the transcript before the caller sees it, so the transcript holds exactly
    // what was read.
    if (::poll(&p, 1, 10000) != 1 || ::recv(fd_, &c, 1, 0) != 1) return false;
    MutexLock lock(owner_.mutex_);
    owner_.transcript_ += c;
    return true;
}

bool LoopbackLineServer::Connection::readLine(std::string& line) {
    line.clear();
    char c;
    while (readByte(c)) {
        if (c == '\n') {
            // Only a CR directly before the LF is dropped, and a bare LF also ends a line. On EOF
            // or timeout the partial line is returned as false.
            if (line.ends_with('\r')) line.pop_back();
            return true;
        }
        line += c;
    }
    return false;
}

bool LoopbackLineServer::Connection::readUntil(const std::string& end, std::string& text) {
    char c;
    // The check comes before any read, so text that already ends with `end` returns at once. The
    // SMTP receiver relies on this when it seeds the buffer.
    while (!text.ends_with(end)) {
        if (!readByte(c)) return false;
        text += c;
    }
    return true;
}

void LoopbackLineServer::Connection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE; a failed or zero send just
        // stops.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

namespace {

// UIDs come from 1-based position: three texts give "uid-1" to "uid-3".
std::vector<PopMailboxDouble::Message> numbered(const std::vector<std::string>& texts) {
    std::vector<PopMailboxDouble::Message> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out.push_back({"uid-" + std::to_string(i + 1), texts[i]});
    }
    return out;
}

}  // namespace

PopMailboxDouble::PopMailboxDouble(const std::vector<std::string>& messages)
    : PopMailboxDouble(numbered(messages)) {}

PopMailboxDouble::PopMailboxDouble(std::vector<Message> messages) : held_(std::move(messages)) {
    start();
}

PopMailboxDouble::~PopMailboxDouble() = default;

std::vector<std::string> PopMailboxDouble::messages() const {
    MutexLock lock(mutex_);
    std::vector<std::string> out;
    for (const Message& message : held_) out.push_back(message.text);
    return out;
}

std::vector<PopMailboxDouble::Message> PopMailboxDouble::held() const {
    MutexLock lock(mutex_);
    return held_;
}

void PopMailboxDouble::serve(Connection& connection) {
    std::vector<Message> session;
    {
        MutexLock lock(mutex_);
        session = held_;
    }
    std::set<std::size_t> marked;
    // The message a command names, or null for a number outside the mailbox or marked deleted.
    auto named = [&](const std::string& line) -> const Message* {
        const std::size_t number = argumentOf(line);
        // Numbers are 1-based, and 0 (no argument) gives null, as does a marked message.
        if (number < 1 || number > session.size() || marked.contains(number)) return nullptr;
        return &session[number - 1];
    };
    connection.send("+OK ready\r\n");
    std::string line;
    while (connection.readLine(line)) {
        const std::string verb = line.substr(0, line.find(' '));
        const Message* message = named(line);
        const std::size_t number = argumentOf(line);
        if (verb == "USER" || verb == "PASS" || verb == "NOOP") {
            connection.send("+OK\r\n");
        } else if (verb == "STAT") {
            std::size_t count = 0, size = 0;
            for (std::size_t i = 0; i < session.size(); ++i) {
                if (marked.contains(i + 1)) continue;
                ++count;
                size += session[i].text.size();
            }
            connection.send("+OK " + std::to_string(count) + " " + std::to_string(size) + "\r\n");
        } else if (verb == "CAPA") {
            connection.send("+OK\r\nTOP\r\nUIDL\r\n.\r\n");
        } else if ((verb == "UIDL" || verb == "LIST") && number == 0 && line.size() == 4) {
            std::string listing;
            for (std::size_t i = 0; i < session.size(); ++i) {
                // Listing lines keep the original numbers: with messages 1 to 3 and 2 marked, the
                // lines are "1 ..." and "3 ...".
                if (marked.contains(i + 1)) continue;
                listing +=
                    std::to_string(i + 1) + " " +
                    (verb == "UIDL" ? session[i].uid : std::to_string(session[i].text.size())) +
                    "\r\n";
            }
            connection.send(dataReply("+OK", listing));
        } else if (message == nullptr && (verb == "UIDL" || verb == "LIST" || verb == "TOP" ||
                                          verb == "RETR" || verb == "DELE")) {
            connection.send("-ERR no such message\r\n");
        } else if (verb == "UIDL") {
            connection.send("+OK " + std::to_string(number) + " " + message->uid + "\r\n");
        } else if (verb == "LIST") {
            connection.send("+OK " + std::to_string(number) + " " +
                            std::to_string(message->text.size()) + "\r\n");
        } else if (verb == "TOP" || verb == "RETR") {
            // TOP gives the whole message too: the header is all a session reads of it.
            connection.send(dataReply("+OK", message->text));
        } else if (verb == "DELE") {
            // DELE only marks the message; RSET clears every mark, and STAT, LIST and UIDL skip
            // marked ones.
            marked.insert(number);
            connection.send("+OK\r\n");
        } else if (verb == "RSET") {
            marked.clear();
            connection.send("+OK\r\n");
        } else if (verb == "QUIT") {
            {
                MutexLock lock(mutex_);
                // held_ is replaced wholesale by the snapshot minus marked messages, in their
                // original order.
                held_.clear();
                for (std::size_t i = 0; i < session.size(); ++i) {
                    if (!marked.contains(i + 1)) held_.push_back(session[i]);
                }
            }
            connection.send("+OK bye\r\n");
            return;
        } else {
            // Verbs compare case-sensitively, so "retr 1" also lands here.
            connection.send("-ERR unknown command\r\n");
        }
    }
}

SmtpReceiverDouble::SmtpReceiverDouble() {
    start();
}

SmtpReceiverDouble::~SmtpReceiverDouble() = default;

std::vector<std::string> SmtpReceiverDouble::received() const {
    MutexLock lock(mutex_);
    return received_;
}

void SmtpReceiverDouble::serve(Connection& connection) {
    connection.send("220 receiver ready\r\n");
    std::string line;
    while (connection.readLine(line)) {
        // Only the exact lines "QUIT" and "DATA" are special; every other line, whatever it says,
        // gets 250.
        if (line == "QUIT") {
            connection.send("221 bye\r\n");
            return;
        }
        if (line != "DATA") {
            connection.send("250 ok\r\n");
            continue;
        }
        connection.send("354 go ahead\r\n");
        // An empty message ends at once: its "." follows DATA's line end.
        std::string data = "\r\n";
        // If the client goes away or stays silent mid-message, the session ends and nothing is
        // stored.
        if (!connection.readUntil("\r\n.\r\n", data)) return;
        // Sending "Hi\r\n.\r\n" gives data "\r\nHi\r\n.\r\n" (9 characters), and substr(2, 4)
        // leaves "Hi\r\n". The empty case gives "\r\n.\r\n", and substr(2, 0) leaves "".
        data = data.substr(2, data.size() - 5);  // "\r\n", the message, ".\r\n"
        std::string text;
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find("\r\n", start);
            end = end == std::string::npos ? data.size() : end + 2;
            // Undoes dot-stuffing by dropping one leading '.' per line, so "..x" becomes ".x".
            if (data[start] == '.') ++start;
            text.append(data, start, end - start);
            start = end;
        }
        {
            MutexLock lock(mutex_);
            received_.push_back(std::move(text));
        }
        connection.send("250 queued\r\n");
    }
}
