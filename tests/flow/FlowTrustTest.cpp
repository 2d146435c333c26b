// The CA files of the work folder's TLS settings, as the gateway's workers use them: a mailbox on
// a server whose certificate comes from a private authority is trusted through its own CA file or
// the default one, and a damaged settings file stops the check rather than weakening it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/control/GatewayState.h"
#include "engine/control/MailGatewayWorkers.h"
#include "engine/log/ActivityLog.h"
#include "engine/spool/Spool.h"
#include "platform/SystemClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/flow/FlowHarness.h"

namespace {

class FlowTrust : public ::testing::Test {
protected:
    void SetUp() override {
        Spool(folder).createFolders();
        user = FreshPopUser();
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
        auto config = std::make_shared<ConfigRecord>();
        MailboxEntry& m = config->mailboxes[0];
        m.enabled = 1;
        m.server.assign("localhost/ssl:" + std::to_string(Servers().dovecot.Pop3sPort()));
        m.mailbox.assign(user);
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        state->setConfig(config);
        state->running = 1;
    }
    const MailboxEntry& mailbox() const { return state->config()->mailboxes[0]; }
    // One session; whether it ended without an error (the message stays on the server, so a
    // later session finds it queued already).
    bool sessionSucceeded() {
        state->downloadError = 0;  // a round keeps the flag set; each case is a round of its own
        workers.downloadMailbox(0);
        return state->downloadError == 0;
    }

    TempWorkFolder temp;
    WorkFolder folder{temp.path()};
    SystemClock clock;
    RecordingHost host;
    ActivityLog log{folder, clock, &host};
    std::shared_ptr<GatewayState> state = std::make_shared<GatewayState>(folder);
    MailGatewayWorkers workers{state, host, log};  // the system's authorities alone
    std::string user;
};

TEST_F(FlowTrust, TheMailboxsOwnCaFileOrTheDefaultTrustsThePrivateAuthority) {
    const std::string ca = Servers().authority.CaCertificate();
    const std::string other = Servers().authority.OtherCaCertificate();
    struct Case {
        const char* name;
        std::string defaultCaFile;
        std::string ownCaFile;
        bool trusted;
    } cases[] = {
        {"none", "", "", false},
        {"the default", ca, "", true},
        {"its own over the default", other, ca, true},
        {"another authority", "", other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySettings gateway;
        gateway.caFile = c.defaultCaFile;
        MailboxSettings own;
        own.caFile = c.ownCaFile;
        MailboxSettingsList mailboxes;
        mailboxes.set(MailboxKey::of(mailbox()), own);
        ASSERT_TRUE(saveSettings(folder, *state->config(), mailboxes, gateway));
        EXPECT_EQ(sessionSucceeded(), c.trusted);
    }
    EXPECT_EQ(Spool(folder).waitingMessages().size(), 1u);
}

TEST_F(FlowTrust, ADamagedSettingsFileStopsTheCheckedSessionAndSaysWhy) {
    std::ofstream(folder.mailboxSettingsFile()) << "{";
    EXPECT_FALSE(sessionSucceeded());
    bool said = false;
    for (const auto& row : host.rows()) {
        said |= row.row.description.starts_with(
            "Unable to read the settings beside the configuration: Corruption: ");
    }
    EXPECT_TRUE(said);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
}

}  // namespace
