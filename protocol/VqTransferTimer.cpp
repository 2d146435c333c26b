/*
 * Bounds every socket wait of one connection by poll with a computed time-out. startReply or
 * startFirstAnswer set a per-reply clock that awaitReadable weighs against the fixed receive
 * time-out, and received() grows the reply's allowance as bytes arrive. await records which limit
 * ran out, so describeStruck can word it later. A first answer adds an inner loop that may call
 * the late notice once and then keep waiting until its own limit.
 */
#include "protocol/VqTransferTimer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// A negative expected size counts as 0, and a new reply also ends any first-answer wait left from
// before.
void VqTransferTimer::startReply(long long expectedBytes) {
    replyStarted_ = true;
    firstAnswer_ = false;
    replyStart_ = std::chrono::steady_clock::now();
    replyExpected_ = std::max(0LL, expectedBytes);
    replyReceived_ = 0;
}

void VqTransferTimer::startFirstAnswer(long long limitMilliseconds, bool tellWhenLate) {
    startReply(0);
    firstAnswer_ = true;
    firstAnswerLimit_ = limitMilliseconds;
    // The notice is armed only when the given limit is longer than the usual first-answer limit,
    // since otherwise the usual limit could never pass first.
    tellWhenLate_ = tellWhenLate && limits_.firstAnswerMilliseconds < limitMilliseconds;
}

// Base plus one second for each rate's worth of bytes, with the rest in milliseconds: with a
// 600000 ms base and 512 bytes per second, 1000 bytes give 1 s plus 488*1000/512 = 953 ms, so
// 601953.
long long VqTransferTimer::replyAllowedMilliseconds() const {
    const long long rate = std::max(1LL, limits_.minimumBytesPerSecond);
    const long long bytes = std::max(replyExpected_, replyReceived_);
    // Kept far from overflow: even a size near 2^63 gives a finite allowance.
    const long long wholeSeconds = std::min(bytes / rate, LLONG_MAX / 4000);
    return limits_.replyBaseMilliseconds + wholeSeconds * 1000 + (bytes % rate) * 1000 / rate;
}

long long VqTransferTimer::replyMillisecondsLeft() const {
    if (!replyStarted_) return -1;
    const long long spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - replyStart_)
                                .count();
    return std::max(0LL, replyAllowedMilliseconds() - spent);
}

int VqTransferTimer::awaitReadable(int fd) {
    // Runs only until the first byte of a first answer. Time is measured from the reply's start:
    // with a 300 s limit and the usual 10 s, a notice-armed wait first ends at 10 s, calls the
    // notice, then waits up to 300 s, never past the reply deadline.
    while (firstAnswer_ && replyReceived_ == 0) {
        const long long spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - replyStart_)
                                    .count();
        const bool tell = tellWhenLate_ && lateNotice_;
        const long long until = tell ? limits_.firstAnswerMilliseconds : firstAnswerLimit_;
        const long long left =
            std::min(std::max(0LL, until - spent), std::max(0LL, replyMillisecondsLeft()));
        const int waited = await(fd, POLLIN, left, Limit::kFirstAnswer);
        // Data, a poll error, or a time-out with no notice due ends the wait; a notice-armed
        // expiry loops on with the struck limit cleared, so it is not reported.
        if (waited != ETIMEDOUT || !tell) return waited;
        struck_ = Limit::kNone;
        tellWhenLate_ = false;
        lateNotice_();
    }
    // After the first byte the shorter of the reply time left and the receive time-out applies,
    // and the struck limit names whichever it was; before any reply started, left is -1 and only
    // the receive time-out counts.
    const long long left = replyMillisecondsLeft();
    if (left >= 0 && left < receiveMilliseconds_) {
        return await(fd, POLLIN, left, Limit::kReplyDeadline);
    }
    return await(fd, POLLIN, receiveMilliseconds_, Limit::kReceiveTimeout);
}

int VqTransferTimer::awaitWritable(int fd) {
    return await(fd, POLLOUT, limits_.sendMilliseconds, Limit::kSendTimeout);
}

int VqTransferTimer::awaitConnected(int fd) {
    return await(fd, POLLOUT, limits_.connectMilliseconds, Limit::kConnect);
}

// Works toward an absolute end, so an interrupted poll resumes with only the time left; the poll
// time-out is clamped to 0..2^30 ms to fit an int. A time-out is declared only when poll found
// nothing and no time was left before it.
int VqTransferTimer::await(int fd, short events, long long timeoutMilliseconds, Limit limit) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   end - std::chrono::steady_clock::now())
                                   .count();
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::clamp(left, 0LL, 1LL << 30)));
        if (ready > 0) return 0;  // an error or hang-up shows in the transfer that follows
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (left <= 0) {
            struck_ = limit;
            return ETIMEDOUT;
        }
    }
}

// Lengths come from the current settings, so a reply deadline is worded with the allowance the
// bytes counted so far give.
std::string VqTransferTimer::describeStruck() const {
    switch (struck_) {
        case Limit::kNone:
            return "";
        case Limit::kReceiveTimeout:
            return "receive time-out: no data for " +
                   VqTimeLimits::durationText(receiveMilliseconds_);
        case Limit::kReplyDeadline:
            return "reply deadline: the reply was not complete within " +
                   VqTimeLimits::durationText(replyAllowedMilliseconds());
        case Limit::kSendTimeout:
            return "send time-out: the server took no data for " +
                   VqTimeLimits::durationText(limits_.sendMilliseconds);
        case Limit::kConnect:
            return "timed out after " + VqTimeLimits::durationText(limits_.connectMilliseconds) +
                   ": nothing answered the connection";
        case Limit::kFirstAnswer:
            return "timed out after " + VqTimeLimits::durationText(firstAnswerLimit_) +
                   ": the server sent nothing";
    }
    return "";
}
