// MailPeerDoubles: a POP3 mailbox and an SMTP receiver on 127.0.0.1 (ephemeral ports) that answer
// whatever the client sends, as a real server would, and keep their state from one connection to
// the next. For tests where the client's commands depend on what it finds on its disk (a power
// cut's leftovers, say), so that no script of replies can be written ahead; a ScriptedServer is
// the tool where the commands are known.
//
// The mailbox serves USER, PASS, STAT, CAPA (TOP and UIDL, no PIPELINING), UIDL, LIST, TOP, RETR,
// DELE, RSET, NOOP and QUIT, deleting the marked messages at QUIT only (RFC 1939 section 6). The
// receiver accepts every command with 250 and every message (354, then 250). Connections are
// served one after another on a thread of their own; the test thread asks for the state between
// sessions.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mutex.h"

class LoopbackLineServer {
public:
    LoopbackLineServer();
    virtual ~LoopbackLineServer();
    LoopbackLineServer(const LoopbackLineServer&) = delete;
    LoopbackLineServer& operator=(const LoopbackLineServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Every byte the clients sent so far, connection after connection.
    std::string transcript() const EXCLUDES(mutex_);

protected:
    // One accepted connection: lines in, replies out.
    class Connection {
    public:
        Connection(LoopbackLineServer& owner, int fd) : owner_(owner), fd_(fd) {}
        // The next line without its CR LF; false when the client is gone or silent for 10 s.
        bool readLine(std::string& line);
        // Everything up to and including `end`.
        bool readUntil(const std::string& end, std::string& text);
        void send(const std::string& bytes);

    private:
        bool readByte(char& c);
        LoopbackLineServer& owner_;
        const int fd_;
    };

    // Starts serving; called by the derived class's constructor once it is ready.
    void start();
    // Serves one connection until it ends.
    virtual void serve(Connection& connection) = 0;

    mutable Mutex mutex_;

private:
    void run();

    std::uint16_t port_ = 0;  // before listener_, which sets it
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
    std::string transcript_ GUARDED_BY(mutex_);
};

class PopMailboxDouble final : public LoopbackLineServer {
public:
    struct Message {
        std::string uid;
        std::string text;  // whole, CR LF line ends
    };
    // Holds `messages`, their UIDs "uid-1", "uid-2", ...
    explicit PopMailboxDouble(const std::vector<std::string>& messages);
    explicit PopMailboxDouble(std::vector<Message> messages);
    ~PopMailboxDouble() override;

    // The messages still in the mailbox, in order: their texts, or with their UIDs (for another
    // mailbox that holds the same).
    std::vector<std::string> messages() const EXCLUDES(mutex_);
    std::vector<Message> held() const EXCLUDES(mutex_);

private:
    void serve(Connection& connection) override;
    std::vector<Message> held_ GUARDED_BY(mutex_);
};

class SmtpReceiverDouble final : public LoopbackLineServer {
public:
    SmtpReceiverDouble();
    ~SmtpReceiverDouble() override;

    // The data of each message received, dot-stuffing undone, without the final ".".
    std::vector<std::string> received() const EXCLUDES(mutex_);

private:
    void serve(Connection& connection) override;
    std::vector<std::string> received_ GUARDED_BY(mutex_);
};
