/*
 * Drives DialupConnection against a scripted dial service and a recording host. It checks the
 * status and tooltip texts, the timers it arms and the retry it schedules on failure, and how it
 * hangs up, counts connections and lists entries. Progress reports travel service, then host post
 * queue, then onDialEvent, the same way the host thread would deliver them. One case swaps in the
 * pppd-backed service so that a missing pppd binary gives a readable dial error.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/control/DialupConnection.h"
#include "engine/control/GatewayState.h"
#include "engine/log/ActivityLog.h"
#include "engine/text/OleDate.h"
#include "platform/PppdDialupService.h"
#include "platform/SystemNetworkLinks.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/doubles/ScriptedDialupService.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

using namespace std::chrono_literals;
using Posted = RecordingHost::Posted;

// The fixture members are built in declaration order, and log and dialup take references to
// members declared above them, so any new member they use must be declared before them.
class Dialup : public ::testing::Test {
protected:
    // The body runs after dialup is built, so the connection reads its config from state when it
    // dials; a test may change the config later and the next dial will see it.
    Dialup() {
        ConfigRecord config;
        config.dialupEntry.assign("office");
        config.dialupUser.assign("alice");
        config.dialupPassword.assign("s3cret");
        config.dialupDomain.assign("A-DOMAIN-LONGER-THAN-15");
        // A 30-minute retry interval; retryTime adds it as 30/1440 of a day, because OLE dates
        // count days.
        config.retryInterval = ConfigTime::fromHms(0, 30, 0);
        state.setConfig(std::make_shared<ConfigRecord>(config));
        // Running is set so that failed dials schedule a retry; the cannot-start test clears it to
        // show that no retry is scheduled.
        state.running = 1;
    }

    // Dials and delivers the progress reports, as the host's thread would.
    void report(std::uint32_t stateValue, std::uint32_t error) {
        // The service posts one message per report, with the state in wParam and the error in
        // lParam; draining takePosted delivers them in order and leaves the queue empty.
        ASSERT_TRUE(service.report(stateValue, error));
        for (const Posted& p : host.takePosted()) {
            ASSERT_EQ(p.message, GatewayHost::Message::DialupEvent);
            dialup.onDialEvent(static_cast<std::uint32_t>(p.wParam),
                               static_cast<std::uint32_t>(p.lParam));
        }
    }
    // At the 09:00 clock the expected retry is 09:30 as an OLE date.
    double retryTime() const { return OleDate::fromLocalTime(clock.now()) + 30.0 / 1440.0; }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 12, 9, 0, 0}};
    RecordingHost host;
    ActivityLog log{work.folder(), clock, &host};
    GatewayState state{work.folder()};
    ScriptedDialupService service{{"office", "backup"}};
    DialupConnection dialup{service, host, log, clock, state};
};

// Only 0 to 17, 4096 to 4099 and 8192 to 8193 have names; the gaps, the values next to each range
// and the largest 32-bit value all fall to the same fallback text.
TEST(ConnectionStateText, NamesEveryKnownStateAndNothingElse) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Opening Port"},
        {1, "Port Opened"},
        {2, "Connecting Device"},
        {3, "Device Connected"},
        {4, "All Device Connected"},
        {5, "Starting Authentication"},
        {6, "Authentication Notify"},
        {7, "Authentication Retry"},
        {8, "Callback Requested"},
        {9, "Change Password Requested"},
        {10, "Projecttion Phase Started"},
        {11, "Link Speed Calculation"},
        {12, "Authentication Acknowledged"},
        {13, "Reauthenticatation Started"},
        {14, "Authenticated"},
        {15, "Preparation For Callback"},
        {16, "Waiting For Modem Reset"},
        {17, "Waiting For Callback"},
        {18, "Undefined Error Code"},
        {4095, "Undefined Error Code"},
        {4096, "Interactive"},
        {4097, "Retry Authentication"},
        {4098, "Callback Set By Caller"},
        {4099, "Password Expired"},
        {4100, "Undefined Error Code"},
        {8192, "Connected"},
        {8193, "Disconnected"},
        {8194, "Undefined Error Code"},
        {0xFFFFFFFF, "Undefined Error Code"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DialupConnection::connectionStateText(value), text) << value;
}

TEST_F(Dialup, ADialShowsEachProgressStateThenConnects) {
    // The domain is 23 characters, and only its first 15 go out, giving "A-DOMAIN-LONGER".
    ASSERT_TRUE(dialup.dial());
    DialupService::DialParameters sent = service.lastDial();
    EXPECT_EQ(sent.entry, "office");
    EXPECT_EQ(sent.user, "alice");
    EXPECT_EQ(sent.password, "s3cret");
    EXPECT_EQ(sent.domain, "A-DOMAIN-LONGER") << "the domain is cut to 15 characters";
    EXPECT_EQ(host.timer(GatewayHost::Timer::DialTimeout), 45000ms);
    EXPECT_EQ(host.lastTooltip(), "Started dialup connection");

    std::vector<std::string> expected;
    for (std::uint32_t s = 0; s <= 14; ++s) {
        report(s, 0);
        expected.emplace_back(DialupConnection::connectionStateText(s));
    }
    // 18 lies in the gap after the last named progress state, so the fallback text is shown and
    // the dial goes on.
    report(18, 0);
    expected.emplace_back("Undefined Error Code");
    // Reaching the connected state disarms the 45 s dial timeout, posts Connected once, and arms
    // the maximum-connection timer at 50 s with 200 ticks left.
    report(DialupService::kStateConnected, 0);
    expected.emplace_back("Connected to internet");

    std::vector<std::string> shown = host.status();
    // The extra first entry is "Started dialup connection", shown at dial time before any report.
    ASSERT_EQ(shown.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), expected);
    EXPECT_EQ(host.tooltips(), shown) << "every one of these goes to the tooltip too";
    EXPECT_EQ(host.pending(), (std::vector<Posted>{{GatewayHost::Message::Connected, 0, 0}}));
    EXPECT_FALSE(host.armed(GatewayHost::Timer::DialTimeout));
    EXPECT_EQ(host.timer(GatewayHost::Timer::MaxConnection), 50000ms);
    EXPECT_EQ(state.connectionTicksLeft, 200);

    const RecordingHost::Row last = host.rows().back();
    EXPECT_EQ(last.row.type, "DUN");
    EXPECT_EQ(last.row.server, "office");
    EXPECT_EQ(last.row.name, "alice");
}

TEST_F(Dialup, AnErrorReportHangsUpAndRetriesLater) {
    service.setErrorText(678, "There is no answer.");
    struct Case {
        std::uint32_t error;
        const char* text;
    };
    // Error 999 has no text set, so the fallback text is used; 678 uses the text set above.
    for (const Case& c : {Case{678, "RAS Dial error - There is no answer."},
                          Case{999, "RAS Dial error - Undefined RAS Dial Error."}}) {
        ASSERT_TRUE(dialup.dial());
        report(DialupService::kStateDeviceConnected, c.error);
        // The error text is second to last, because hanging up adds "Disconnected dialup
        // connection" after it.
        EXPECT_EQ(host.status()[host.status().size() - 2], c.text);
        EXPECT_EQ(host.lastStatus(), "Disconnected dialup connection");
        EXPECT_FALSE(host.armed(GatewayHost::Timer::DialTimeout));
        EXPECT_EQ(host.timer(GatewayHost::Timer::Schedule), 2000ms);
        EXPECT_DOUBLE_EQ(state.nextRunTime, retryTime());
        EXPECT_EQ(state.rasConnection, 0u);
        // The Schedule timer is killed so the next case proves that its own failure arms it again.
        host.killTimer(GatewayHost::Timer::Schedule);
    }
    // One hang-up for each of the two failing reports.
    EXPECT_EQ(service.callCount("hangUp"), 2u);
}

TEST_F(Dialup, AReportWithErrorCodeZeroIsHandledByItsState) {
    ASSERT_TRUE(dialup.dial());
    // A zero error with a non-final state is only shown as a status and causes no hang-up.
    report(DialupService::kStateDeviceConnected, 0);
    EXPECT_EQ(host.lastStatus(), "Device Connected");
    EXPECT_EQ(service.callCount("hangUp"), 0u);
}

TEST_F(Dialup, ADialThatCannotStartRetriesLaterOnlyWhileRunning) {
    service.setDialResult(633);
    service.setErrorText(633, "The port is already in use or is not configured.");
    EXPECT_FALSE(dialup.dial());
    // When a dial cannot start, the status holds the code and the text ("633-..."), unlike a
    // failed progress report, and no tooltip is set.
    EXPECT_EQ(host.lastStatus(),
              "RAS Dial error - 633-The port is already in use or is not configured.");
    EXPECT_EQ(host.timer(GatewayHost::Timer::Schedule), 2000ms);
    EXPECT_DOUBLE_EQ(state.nextRunTime, retryTime());
    EXPECT_FALSE(host.armed(GatewayHost::Timer::DialTimeout));
    EXPECT_EQ(state.rasConnection, 0u);
    EXPECT_TRUE(host.tooltips().empty());

    host.killTimer(GatewayHost::Timer::Schedule);
    // With running cleared, a failed start still shows its error, but no retry is scheduled.
    state.running = 0;
    service.setDialResult(640);
    EXPECT_FALSE(dialup.dial());
    EXPECT_EQ(host.lastStatus(), "RAS Dial error - 640-Undefined RAS Dial Error.");
    EXPECT_FALSE(host.armed(GatewayHost::Timer::Schedule));
}

TEST_F(Dialup, AnEntryMissingFromThePhoneBookIsNotDialled) {
    ConfigRecord config = *state.config();
    config.dialupEntry.assign("elsewhere");
    state.setConfig(std::make_shared<ConfigRecord>(config));
    EXPECT_FALSE(dialup.dial());
    // The configured entry is not among the service's "office" and "backup", so the dial is
    // refused with the 623 status.
    EXPECT_EQ(host.lastStatus(), "RAS Dial error - 623-Undefined RAS Dial Error.");
}

TEST_F(Dialup, HangingUpWithoutAConnectionOfItsOwnDoesNothing) {
    // Without a dial of its own there is no connection to end, so no service call is made and
    // nothing is logged or shown.
    dialup.hangUp();
    EXPECT_TRUE(service.calls().empty());
    EXPECT_TRUE(host.rows().empty());
    EXPECT_TRUE(host.status().empty());
}

TEST_F(Dialup, HangingUpWaitsUntilTheConnectionIsGoneAndReportsErrors) {
    service.setStatusPollsBeforeGone(3);
    service.setHangUpResult(668);
    ASSERT_TRUE(dialup.dial());
    dialup.hangUp();
    // The double is set to report the connection still present for three polls, so the loop makes
    // a fourth poll that finds it gone.
    EXPECT_EQ(service.callCount("connectStatus"), 4u);
    EXPECT_EQ(state.rasConnection, 0u);
    std::vector<std::string> dun = host.logged("DUN");
    ASSERT_EQ(dun.size(), 3u);
    // A hang-up result of 668 is logged with its code even though hanging up is then finished.
    EXPECT_EQ(dun[1], "Undefined RAS HangUp Error (668).");
    EXPECT_EQ(dun[2], "Disconnected dialup connection");

    // Late reports of the connection just hung up are dropped.
    dialup.onDialEvent(DialupService::kStateConnected, 0);
    EXPECT_TRUE(host.pending().empty());
    // After the hang-up, the connected report neither posts Connected nor arms the
    // maximum-connection timer.
    EXPECT_FALSE(host.armed(GatewayHost::Timer::MaxConnection));
}

TEST_F(Dialup, CountsActiveConnectionsSilentlyAndReportsFailures) {
    EXPECT_EQ(dialup.countActiveConnections(), 0);
    service.setOtherConnections(1);
    EXPECT_EQ(dialup.countActiveConnections(), 1);
    service.setOtherConnections(3);
    EXPECT_EQ(dialup.countActiveConnections(), 3) << "the buffer grows to what is needed";
    // Successful counts write no rows.
    EXPECT_TRUE(host.rows().empty());

    service.setEnumConnectionsResult(632);
    // A failed enumeration counts 0; without error text the fallback is shown, and once text is
    // set it is logged under DUN.
    EXPECT_EQ(dialup.countActiveConnections(), 0);
    EXPECT_EQ(host.lastStatus(), "Undefined RAS Dial Error.");
    service.setErrorText(632, "The structure size is incorrect.");
    EXPECT_EQ(dialup.countActiveConnections(), 0);
    EXPECT_EQ(host.logged("DUN").back(), "The structure size is incorrect.");
}

TEST_F(Dialup, ListsThePhoneBookItDialsFrom) {
    EXPECT_EQ(dialup.listEntries(), (std::vector<std::string>{"office", "backup"}));
    service.setEnumEntriesResult(621);
    // A failed listing gives an empty list and, unlike counting, reports nothing.
    EXPECT_TRUE(dialup.listEntries().empty());
    EXPECT_TRUE(host.rows().empty()) << "errors are not reported";
}

TEST_F(Dialup, WithoutPppdInstalledTheDialFailsWithAClearText) {
    const std::string peers = work.file("peers");
    std::filesystem::create_directory(peers);
    writeBytes(peers + "/office", "/dev/ttyS0\n");
    // The pppd path points into a folder that does not exist, so the dial fails before anything
    // starts, while entries are still read from the peers folder.
    PppdDialupService pppd(work.file("no-ppp/pppd"), PeersPhoneBook(peers),
                           std::make_shared<SystemNetworkLinks>());
    DialupConnection connection(pppd, host, log, clock, state);
    EXPECT_FALSE(connection.dial());
    EXPECT_EQ(host.lastStatus(), "RAS Dial error - 20100-pppd is not installed (" +
                                     work.file("no-ppp/pppd") +
                                     " not found); install the ppp package");
    // The entry list is the peers folder's single file.
    EXPECT_EQ(connection.listEntries(), std::vector<std::string>{"office"});
}

}  // namespace
