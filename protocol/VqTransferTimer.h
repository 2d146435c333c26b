// VqTransferTimer: the waits of one connection. Every read waits for data through it, bounded by
// the receive time-out and by the deadline of the reply in progress; every write waits for room
// through it, bounded by the send time-out. It remembers which of the three struck, so that a
// failure can say why. Used by the plain transfers of VqProtocolClient and by the socket BIO under
// its TLS connection alike. Owned and used by the client's thread.
#pragma once

#include "protocol/VqTimeLimits.h"

#include <chrono>
#include <functional>
#include <string>

class VqTransferTimer {
public:
    enum class Limit {
        kNone,
        kReceiveTimeout,
        kReplyDeadline,
        kSendTimeout,
        kFirstAnswer,
        kConnect
    };

    void setLimits(const VqTimeLimits& limits) { limits_ = limits; }
    const VqTimeLimits& limits() const { return limits_; }
    void setReceiveTimeoutMilliseconds(long long milliseconds) {
        receiveMilliseconds_ = milliseconds;
    }

    // Starts the deadline of a reply of about `expectedBytes` (0 when unknown): the reply's reads
    // may take the base time plus one second for each minimum rate's worth of the larger of the
    // expected bytes and those received since. Until the first start reads have no deadline.
    void startReply(long long expectedBytes);
    // Starts the deadline of what the server says first on a new connection (its greeting, or its
    // answer to a TLS handshake): as startReply(0), and the first byte must come within
    // `limitMilliseconds`, however long the receive time-out is. `tellWhenLate`: when the first
    // answer's usual limit (VqTimeLimits::firstAnswerMilliseconds) passes before that without a
    // byte, the notice set with setLateAnswerNotice is called, once, and the wait goes on.
    void startFirstAnswer(long long limitMilliseconds, bool tellWhenLate);
    void setLateAnswerNotice(std::function<void()> notice) { lateNotice_ = std::move(notice); }

    // Waits until fd has data (or an end) to read, or room to write. 0 when it has; ETIMEDOUT
    // when a limit struck first (struck() says which); else the errno of the wait.
    int awaitReadable(int fd);
    int awaitWritable(int fd);
    // Waits until a connection in progress on fd is made or refused, within the connect limit.
    int awaitConnected(int fd);
    // Counts bytes taken from the socket towards the reply in progress.
    void received(long long bytes) { replyReceived_ += bytes; }

    Limit struck() const { return struck_; }
    void clearStruck() { struck_ = Limit::kNone; }
    // The limit that struck in words, with its length; empty when none did.
    std::string describeStruck() const;

private:
    int await(int fd, short events, long long timeoutMilliseconds, Limit limit);
    // What the reply in progress may take in all, and what is left of it (< 0 without one).
    long long replyAllowedMilliseconds() const;
    long long replyMillisecondsLeft() const;

    VqTimeLimits limits_;
    long long receiveMilliseconds_ = 90000;
    bool replyStarted_ = false;
    bool firstAnswer_ = false;  // the reply in progress is a first answer
    long long firstAnswerLimit_ = 0;
    bool tellWhenLate_ = false;  // the late first answer is still to be told
    std::function<void()> lateNotice_;
    std::chrono::steady_clock::time_point replyStart_;
    long long replyExpected_ = 0;
    long long replyReceived_ = 0;
    Limit struck_ = Limit::kNone;
};
