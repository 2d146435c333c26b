// A mailbox signed in with OAuth2, played by a scripted server and a sign-in double: the session
// logs in with the token over the mechanism the server offers, never shows the token, leaves a
// mailbox that needs sign-in alone (told once), and explains a refused token.
#include <gtest/gtest.h>

#include "engine/flow/MailboxSignIn.h"
#include "protocol/VqBase64.h"
#include "testing/doubles/ScriptedServer.h"
#include "tests/flow/FlowHarness.h"

namespace {

using S = ScriptedServer;

// The token begins with "tok-", which ExpectNoTokenShown searches for in every log line; with its
// 3000 filler characters it is 3004 characters long.
const std::string kToken = "tok-" + std::string(3000, 'k');

// Hands the same answer to every session that asks, counting the calls in prepared and keeping
// each refusal reason in refusals, so a test can check how often a session asked and what it
// reported back.
class FixedSignIn final : public MailboxSignIn {
public:
    explicit FixedSignIn(Answer answer) : answer_(std::move(answer)) {}
    // Returns the answer as stored, then clears firstReport on the stored copy: the first call
    // gets firstReport as the test set it, and every later call gets it false.
    Answer prepare(const MailboxEntry&) override {
        ++prepared;
        Answer answer = answer_;
        answer_.firstReport = false;
        return answer;
    }
    void tokenRefused(const MailboxEntry&, const std::string& reason) override {
        refusals.push_back(reason);
    }
    int prepared = 0;
    std::vector<std::string> refusals;

private:
    Answer answer_;
};

MailboxSignIn::Answer TokenAnswer() {
    MailboxSignIn::Answer answer;
    answer.way = MailboxSignIn::Way::Token;
    answer.user = "ann@office.example";
    answer.accessToken = kToken;
    return answer;
}

// Both the raw token's prefix and a base64 encoding of "user=ann" are looked for, so neither the
// plain nor the encoded login may reach the POP3 log.
void ExpectNoTokenShown(const FlowHarness& flow) {
    for (const std::string& line : flow.pop3Log()) {
        EXPECT_EQ(line.find("tok-"), std::string::npos) << line;
        EXPECT_EQ(line.find(VqBase64::encode("user=ann")), std::string::npos) << line;
    }
}

// The server's CAPA offers only OAUTHBEARER. After AUTH it sends an empty "+ " challenge, reads
// one line as the client's response and accepts it, then answers STAT with an empty mailbox and
// QUIT with bye.
TEST(FlowSignIn, LogsInWithTheTokenOverTheMechanismTheServerOffers) {
    ScriptedServer server({S::Send("+OK ready\r\n"), S::ReadLine(),
                           S::Send("+OK\r\nUIDL\r\nSASL OAUTHBEARER\r\n.\r\n"), S::ReadLine(),
                           S::Send("+ \r\n"), S::ReadLine(), S::Send("+OK Logged in.\r\n"),
                           S::ReadLine(), S::Send("+OK 0 0\r\n"), S::ReadLine(),
                           S::Send("+OK bye\r\n")});
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    FixedSignIn signIn(TokenAnswer());
    flow.setSignIn(&signIn);
    flow.download();
    const std::string transcript = server.Transcript();
    // Only the first 60 characters are printed on failure, which keeps the long encoded token out
    // of the test output.
    EXPECT_TRUE(transcript.starts_with("CAPA\r\nAUTH OAUTHBEARER\r\n")) << transcript.substr(0, 60);
    EXPECT_EQ(transcript.find("USER"), std::string::npos);
    EXPECT_FALSE(flow.downloadError());
    EXPECT_TRUE(flow.pop3Logged("Login successfull"));
    ExpectNoTokenShown(flow);
}

// After the client's response, the server sends a "+ " challenge carrying a base64 JSON error and
// reads one more line before refusing. The session must decode that JSON into the log, add a hint,
// and hand the refusal back exactly once.
TEST(FlowSignIn, ARefusedTokenIsExplainedAndHandedBack) {
    ScriptedServer server({S::Send("+OK ready\r\n"), S::ReadLine(),
                           S::Send("+OK\r\nSASL PLAIN XOAUTH2 OAUTHBEARER\r\n.\r\n"), S::ReadLine(),
                           S::Send("+ \r\n"), S::ReadLine(),
                           S::Send("+ " + VqBase64::encode(R"({"status":"401"})") + "\r\n"),
                           S::ReadLine(), S::Send("-ERR [AUTH] Authentication failed.\r\n")});
    FlowHarness flow("scripted");
    flow.mailbox().server.assign("127.0.0.1:" + std::to_string(server.Port()));
    FixedSignIn signIn(TokenAnswer());
    flow.setSignIn(&signIn);
    flow.download();
    // With PLAIN, XOAUTH2 and OAUTHBEARER all offered, the session is expected to choose XOAUTH2.
    EXPECT_TRUE(server.Transcript().starts_with("CAPA\r\nAUTH XOAUTH2\r\n"));
    EXPECT_TRUE(flow.downloadError());
    EXPECT_TRUE(
        flow.pop3Logged("AUTH command failed. Error--ERR [AUTH] Authentication failed.\r\n"))
        << testing::PrintToString(flow.pop3Log());
    EXPECT_TRUE(flow.pop3Logged(R"(The server refused the access token: {"status":"401"})"));
    EXPECT_TRUE(flow.pop3Logged("POP may be disabled for this mailbox at the provider"));
    EXPECT_EQ(signIn.refusals.size(), 1u);
    ExpectNoTokenShown(flow);
}

TEST(FlowSignIn, AMailboxThatNeedsSignInIsLeftAloneAndToldOnce) {
    // Nothing listens here: a session that connected would log a connection failure.
    FlowHarness flow("scripted");
    // Port 1 on the loopback address.
    flow.mailbox().server.assign("127.0.0.1:1");
    MailboxSignIn::Answer answer;
    answer.way = MailboxSignIn::Way::NeedsSignIn;
    answer.reason = "the refresh token was revoked; run: velquorin-config oauth login ann";
    FixedSignIn signIn(answer);
    flow.setSignIn(&signIn);
    // Two runs each end in an error, yet only one of them may log the sign-in line. prepare is
    // still called on both runs, so prepared ends at 2.
    for (int run = 0; run < 2; ++run) {
        flow.download();
        EXPECT_TRUE(flow.downloadError());
    }
    int told = 0;
    for (const std::string& line : flow.pop3Log()) {
        // The comparison adds 1 for each line that matches exactly and 0 for every other line.
        told += line == "Mailbox scripted needs sign-in: " + answer.reason;
        EXPECT_EQ(line.find("Unable to open connection"), std::string::npos) << line;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(signIn.prepared, 2);
}

}  // namespace
