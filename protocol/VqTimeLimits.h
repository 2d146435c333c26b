// How long a protocol client waits for its server beyond the receive time-out of each read: an
// overall deadline for every reply, a time-out for every send, and a short wait for the first byte
// the server owes when the connection starts. A plain value, set on a client
// before Open by the thread that owns the client.
#pragma once

#include <string>

struct VqTimeLimits {
    // RFC 5321 section 4.5.3.2 gives ten minutes as the longest a client waits for any reply (the
    // one that ends DATA); no reply of either protocol is allowed more before its size counts.
    static constexpr int kReplyBaseMilliseconds = 10 * 60 * 1000;
    // Beyond the base, a reply is allowed one second for each of these bytes it is expected to
    // have or already has: a slow modem still brings a large message home, while a server that
    // trickles a byte now and then is cut off once the base is spent.
    static constexpr long long kMinimumBytesPerSecond = 512;
    // RFC 5321 section 4.5.3.2.5: three minutes for each send of a data block to make progress.
    static constexpr int kSendMilliseconds = 3 * 60 * 1000;
    // A server speaks first (its greeting, its answer to the TLS ClientHello) at once; some wait a
    // few seconds on purpose against spam senders. One that stays silent longer than this is not
    // going to speak: most often it expects TLS from the first byte while the client waits for a
    // plain greeting. Failing after seconds instead of the whole receive time-out lets the log say
    // so while the admin still watches.
    static constexpr int kFirstAnswerMilliseconds = 10 * 1000;
    // RFC 5321 section 4.5.3.2.1: a client waits five minutes for an SMTP server's greeting, which
    // some servers delay on purpose against spam senders.
    static constexpr int kSmtpGreetingMilliseconds = 5 * 60 * 1000;
    // A host answers a connection within a second or a few, even over a slow link; the system
    // itself waits about two minutes of unanswered attempts. One silent for this long is not
    // there, or a firewall drops the attempt.
    static constexpr int kConnectMilliseconds = 30 * 1000;

    int replyBaseMilliseconds = kReplyBaseMilliseconds;
    long long minimumBytesPerSecond = kMinimumBytesPerSecond;
    int sendMilliseconds = kSendMilliseconds;
    int firstAnswerMilliseconds = kFirstAnswerMilliseconds;
    // How long a server's greeting may take in all; 0: firstAnswerMilliseconds. Past
    // firstAnswerMilliseconds without a byte the client tells so (setSlowGreetingNotice on the
    // client) and goes on waiting.
    int greetingMilliseconds = 0;

    // A limit as the log says it: "10 s", or "1500 ms" when it is no whole number of seconds.
    static std::string durationText(long long milliseconds) {
        if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
        return std::to_string(milliseconds) + " ms";
    }
    int connectMilliseconds = kConnectMilliseconds;
};
