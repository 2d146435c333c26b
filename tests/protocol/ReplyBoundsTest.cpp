// What a hostile or broken server cannot do to a client: a reply of any length keeps only its
// first kReplyLimit bytes (the rest is read and dropped, so the next reply is still found).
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

}  // namespace
