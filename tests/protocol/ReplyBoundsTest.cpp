// What a hostile or broken server cannot do to a client: a reply of any length keeps only its
// first kReplyLimit bytes (the rest is read and dropped, so the next reply is still found); a
// reply that trickles runs into its deadline, scaled by the size the caller expects; a server
// that stops reading runs the send into its time-out; and each failure says which limit struck.
// The limits are set small through the client's options, so that each case takes a moment.
#include "protocol/VqPopClient.h"
#include "protocol/VqSmtpClient.h"
#include "testing/doubles/ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using S = ScriptedServer;

std::string Str(const VqString& s) {
    return std::string(s.data(), s.length());
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(ReplyBounds, AHugeReplyIsCutAndTheNextReplyIsReadInStep) {
    constexpr long long kLimit = VqCommandClient::kReplyLimit;
    const std::string line = "+OK " + std::string(3 * kLimit, 'g') + "\r\n";
    ScriptedServer popServer({S::Send(line), S::ReadLine(), S::Send("+OK next\r\n")});
    VqPopClient pop;
    EXPECT_EQ(pop.Open("127.0.0.1", popServer.Port(), nullptr), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), line.substr(0, kLimit));
    EXPECT_EQ(pop.replyBytesDropped(), static_cast<long long>(line.size()) - kLimit);
    EXPECT_EQ(pop.User("alice"), '+');
    EXPECT_EQ(Str(pop.SingleLineResponse()), "+OK next\r\n");
    EXPECT_EQ(pop.replyBytesDropped(), 0);

    // A reply of many lines is bounded as a whole; its end is still recognised.
    std::string lines;
    while (lines.size() < 2 * kLimit) lines += "250-" + std::string(996, 'e') + "\r\n";
    ScriptedServer smtpServer({S::Send("220 x\r\n"), S::ReadLine(), S::Send(lines + "250 last\r\n"),
                               S::ReadLine(), S::Send("250 after\r\n")});
    VqSmtpClient smtp;
    ASSERT_EQ(smtp.Open("127.0.0.1", smtpServer.Port(), nullptr), 220);
    EXPECT_EQ(smtp.Ehlo(), 250);
    EXPECT_EQ(Str(smtp.Response()), lines.substr(0, kLimit));
    EXPECT_EQ(smtp.Noop(), 250);
    EXPECT_EQ(Str(smtp.Response()), "250 after\r\n");
}

VqTimeLimits Limits(int replyBaseMilliseconds, long long bytesPerSecond, int sendMilliseconds) {
    VqTimeLimits limits;
    limits.replyBaseMilliseconds = replyBaseMilliseconds;
    limits.minimumBytesPerSecond = bytesPerSecond;
    limits.sendMilliseconds = sendMilliseconds;
    return limits;
}

TEST(ReplyBounds, ATricklingGreetingRunsIntoTheReplyDeadline) {
    // A byte every 100 ms never lets the 1 s receive time-out strike.
    ScriptedServer server({S::Trickle("+OK slowly, very slowly\r\n", 100)});
    VqPopClient pop;
    pop.SetReceiveTimeout(1);
    pop.setTimeLimits(Limits(300, 512, 1000));
    EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), 0);
    EXPECT_EQ(pop.ErrorCode(), 10060);
    EXPECT_TRUE(StartsWith(pop.connectionFailureReason(), "reply deadline:"))
        << pop.connectionFailureReason();
}

TEST(ReplyBounds, TheRetrDeadlineGrowsWithTheExpectedSize) {
    // The message comes in four bursts 150 ms apart: too slow for the 200 ms base alone, in time
    // for a message announced at 1000 bytes at 1000 bytes a second (1.2 s in all).
    const std::string message = "Subject: x\r\n\r\nbody\r\n";
    struct Case {
        long long expectedSize;
        int status;
    } cases[] = {{1000, '+'}, {0, 0}};
    for (const Case& c : cases) {
        ScriptedServer server({S::Send("+OK\r\n"), S::ReadLine(), S::Send("+OK\r\n"), S::Pause(150),
                               S::Send(message), S::Pause(150), S::Send(message), S::Pause(150),
                               S::Send(message), S::Pause(150), S::Send(".\r\n")});
        VqPopClient pop;
        pop.setTimeLimits(Limits(200, 1000, 1000));
        ASSERT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), '+');
        EXPECT_EQ(pop.Retr(1, c.expectedSize), c.status) << c.expectedSize;
        if (c.status == '+') {
            EXPECT_EQ(Str(pop.MultiLineResponse()), message + message + message);
        } else {
            EXPECT_TRUE(StartsWith(pop.connectionFailureReason(), "reply deadline:"))
                << pop.connectionFailureReason();
        }
    }
}

TEST(ReplyBounds, AServerThatStopsReadingDuringDataRunsIntoTheSendTimeout) {
    ScriptedServer server(
        {S::Send("220 x\r\n"), S::ReadLine(), S::Send("354 go\r\n"), S::StopReading(1500)});
    VqSmtpClient smtp;
    smtp.setTimeLimits(Limits(1000, 512, 300));
    ASSERT_EQ(smtp.Open("127.0.0.1", server.Port(), nullptr), 220);
    ASSERT_EQ(smtp.Data(), 354);
    // More than the connection's buffers on both sides can hold.
    const std::string body(32 * 1024 * 1024, 'b');
    EXPECT_EQ(smtp.SendData(body.data(), static_cast<int>(body.size())), 0);
    EXPECT_EQ(smtp.ErrorCode(), 10060);
    EXPECT_EQ(smtp.connectionFailureReason(), "send time-out: the server took no data for 300 ms");
}

TEST(ReplyBounds, ADroppedConnectionSaysSo) {
    ScriptedServer closing({S::Send("220 x\r\n"), S::ReadLine(), S::Close()});
    VqSmtpClient smtp;
    ASSERT_EQ(smtp.Open("127.0.0.1", closing.Port(), nullptr), 220);
    EXPECT_EQ(smtp.Noop(), 0);
    EXPECT_EQ(smtp.connectionFailureReason(), "the server closed the connection");

    ScriptedServer resetting({S::Send("+OK\r\n"), S::ReadLine(), S::Reset()});
    VqPopClient pop;
    ASSERT_EQ(pop.Open("127.0.0.1", resetting.Port(), nullptr), '+');
    EXPECT_EQ(pop.Stat(), 0);
    EXPECT_EQ(pop.connectionFailureReason(), "Connection reset by peer");
}

}  // namespace

namespace {

// The first answer's limit covers only the wait for its first byte: a server that speaks late is
// given up, one that has begun keeps the deadline of a whole reply.
TEST(ReplyBounds, OnlyTheFirstByteOfTheGreetingHasTheShortLimit) {
    struct Case {
        const char* name;
        std::vector<ScriptedServer::Step> script;
        int status;
    };
    const Case cases[] = {
        {"silent past the limit", {S::Pause(700), S::Send("+OK late\r\n")}, 0},
        {"slow after its first byte", {S::Send("+O"), S::Pause(700), S::Send("K ready\r\n")}, '+'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        VqPopClient pop;
        VqTimeLimits limits;
        limits.firstAnswerMilliseconds = 300;
        pop.setTimeLimits(limits);
        EXPECT_EQ(pop.Open("127.0.0.1", server.Port(), nullptr), c.status);
        if (c.status == 0) {
            EXPECT_EQ(pop.connectionFailureReason(),
                      "timed out after 300 ms: the server sent nothing");
            EXPECT_EQ(pop.startSymptom(), VqProtocolClient::StartSymptom::kSilentServer);
        }
        if (pop.IsOpen()) pop.Close();
    }
}

}  // namespace
