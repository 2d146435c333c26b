// The daemon's own parts: its event loop (the stand-in for window timers and posted messages) and
// the host that turns the engine's output into lines.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/daemon/DaemonHost.h"
#include "apps/daemon/DaemonOptions.h"
#include "apps/daemon/EventLoop.h"

using namespace std::chrono_literals;

namespace {

TEST(EventLoop, PostedTasksRunInOrderBeforeDueTimersAndATimerRepeatsUntilKilled) {
    std::vector<std::string> events;
    EventLoop* self = nullptr;
    int fired = 0;
    EventLoop loop([&](int id) {
        events.push_back("timer " + std::to_string(id));
        if (++fired == 3) {
            self->killTimer(id);
            self->quit();
        }
    });
    self = &loop;
    loop.setTimer(7, 0ms);
    loop.post([&] { events.push_back("first"); });
    loop.post([&] { events.push_back("second"); });
    loop.run();
    EXPECT_EQ(events,
              (std::vector<std::string>{"first", "second", "timer 7", "timer 7", "timer 7"}));
    EXPECT_FALSE(loop.timerArmed(7));
}

TEST(EventLoop, AKilledTimerNeverFiresAndAPostFromAnotherThreadWakesTheLoop) {
    std::vector<int> fired;
    EventLoop loop([&](int id) { fired.push_back(id); });
    loop.setTimer(100, 0ms);
    loop.killTimer(100);
    loop.setTimer(103, 60s);  // far in the future: the loop sleeps on it
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    poster.join();
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(loop.timerArmed(103));
}

TEST(DaemonHost, WritesActivityRowsAndEachChangeOfAStatusLineOrTooltipOnce) {
    std::ostringstream out;
    EventLoop loop([](int) {});
    DaemonHost host(loop, out);
    using Line = GatewayHost::StatusLine;
    host.setStatusText(Line::Pop3, "Next download at 10:00:00");
    host.setStatusText(Line::Pop3, "Next download at 10:00:00");
    host.setStatusText(Line::Smtp, "Next download at 10:00:00");
    host.setTooltip("VelquorinMail - Running");
    host.setTooltip("VelquorinMail - Running");
    host.activityRowAdded(
        GatewayHost::ActivityListId::Pop3,
        {"07-12 09:00:01", "POP3", "pop.example.com", "alice", "Login successfull"}, 1);
    host.activityRowAdded(GatewayHost::ActivityListId::Pop3,
                          {"07-12 09:00:02", "POP3", "", "", "Start downloading"}, 2);
    EXPECT_TRUE(host.askYesNo("Pop3 downloading is in progress.Abort?"));
    EXPECT_EQ(out.str(),
              "Dialup/Pop3: Next download at 10:00:00\n"
              "Local Smtp: Next download at 10:00:00\n"
              "Tooltip: VelquorinMail - Running\n"
              "07-12 09:00:01 POP3 pop.example.com alice Login successfull\n"
              "07-12 09:00:02 POP3 Start downloading\n"
              "Pop3 downloading is in progress.Abort? Yes\n");
}

TEST(DaemonOptions, ParsesTheCommandLine) {
    std::ostringstream err;
    auto options = DaemonOptions::parse({"--once", "--workdir", "/srv/mail"}, err);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->once);
    EXPECT_EQ(options->workdir, "/srv/mail");
    EXPECT_FALSE(DaemonOptions::parse({"--workdir"}, err));
    EXPECT_FALSE(DaemonOptions::parse({"--daemonize"}, err));
    EXPECT_NE(err.str().find("unknown argument --daemonize"), std::string::npos);
}

}  // namespace
