/*
 * Starts the shared flow servers once for the test executable through a googletest global
 * environment, which is registered during static initialisation. SetUp allocates the FlowServers
 * and starts them in order, the CA first because Dovecot's Start takes it. TearDown prints and
 * keeps the server folders when any test failed, then frees everything. Servers() dereferences the
 * pointer that SetUp sets, so it is usable only between SetUp and TearDown.
 */
#include "tests/flow/FlowEnvironment.h"

#include <gtest/gtest.h>

namespace {

FlowServers* servers = nullptr;

class FlowEnvironment : public testing::Environment {
public:
    void SetUp() override {
        servers = new FlowServers;
        FlowServers& s = *servers;
        // Each ASSERT returns from SetUp at its first failure, so no later server is started.
        ASSERT_FALSE(s.folder.Path().empty()) << "cannot make a folder under /tmp";
        ASSERT_TRUE(s.authority.Create(s.folder.Sub("ca"))) << s.authority.Error();
        ASSERT_TRUE(s.dovecot.Start(s.folder.Sub("dovecot"), s.authority)) << s.dovecot.Error();
        SmtpRecorderOptions options;
        options.refuseRecipients = {kRefusedRecipient};
        options.tempfailRecipients = {kTempfailRecipient};
        options.dropAtRecipients = {kDropRecipient};
        ASSERT_TRUE(s.recorder.Start(s.folder.Sub("recorder"), options)) << s.recorder.Error();
        // The options are reused with PIPELINING added, so both recorders fail the same three
        // recipients.
        options.pipelining = true;
        ASSERT_TRUE(s.pipeliningRecorder.Start(s.folder.Sub("pipelining-recorder"), options))
            << s.pipeliningRecorder.Error();
        ASSERT_TRUE(s.tempfailRcpt.Start(s.folder.Sub("sink-rcpt"),
                                         {"-r", "RCPT", "-b", "451 4.3.0 Try later"}))
            << s.tempfailRcpt.Error();
        ASSERT_TRUE(s.tempfailData.Start(s.folder.Sub("sink-data"),
                                         {"-r", ".", "-b", "451 4.3.0 Try later"}))
            << s.tempfailData.Error();
    }

    void TearDown() override {
        if (servers != nullptr && testing::UnitTest::GetInstance()->Failed()) {
            servers->folder.Keep();
            std::printf("flow server folders kept in %s\n", servers->folder.Path().c_str());
        }
        delete servers;
        servers = nullptr;
    }
};

const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new FlowEnvironment);

}  // namespace

FlowServers& Servers() {
    return *servers;
}

std::string FreshPopUser() {
    // The counter persists across calls and yields user1, user2 and so on, so each name is
    // distinct for the whole run.
    static int next = 0;
    std::string user = "user" + std::to_string(++next);
    EXPECT_TRUE(Servers().dovecot.AddUser(user, "pw"));
    return user;
}
