// The daemon's own parts: its event loop (the stand-in for window timers and posted messages) and
// the host that turns the engine's output into lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/daemon/DaemonHost.h"
#include "apps/daemon/DaemonOptions.h"
#include "apps/daemon/EventLoop.h"
#include "apps/daemon/ServiceJournal.h"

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

// The engine shows a step on a status line (and often the tooltip) and adds its entry right after,
// on the same thread; the desktop program's own order in one run is tooltip, status, entry. The
// service writes each step once, as its entry, and a status or tooltip text only when it is not a
// step (the schedule, the run's state).
TEST(DaemonHost, WritesEachStepOnceAsItsEntryAndOnlyTextsOfTheirOwnBesides) {
    std::ostringstream out;
    EventLoop loop([](int) {});
    DaemonHost host(loop, out);
    using Line = GatewayHost::StatusLine;
    using List = GatewayHost::ActivityListId;
    const auto entry = [&](List list, const char* type, const char* server, const char* name,
                           const char* text) {
        host.activityRowAdded(list, {"07-12 09:00:01", type, server, name, text}, 1);
    };
    // Steps on a worker thread: a status followed by its entry.
    std::thread worker([&] {
        host.setStatusText(Line::Pop3, "Login successfull");
        entry(List::Pop3, "POP3", "pop.example.com", "alice", "Login successfull");
        // A server's reply is logged with its line end.
        entry(List::Pop3, "POP3", "pop.example.com", "alice", "+OK 2 379\r\n");
        host.setTooltip("Downloading from bob");  // not a step of its own entry
        host.setStatusText(Line::Smtp, "Hello ");
        entry(List::Smtp, "SMTP", "127.0.0.1:25", "", "Hello ");
    });
    worker.join();
    // Tooltip, status and entry with one text, on one thread.
    host.setTooltip("Finished downloading");
    host.setStatusText(Line::Pop3, "Finished downloading");
    entry(List::Pop3, "POP3", "", "", "Finished downloading");
    // Texts of their own on the loop's thread: written when the task in hand ends.
    loop.post([&] {
        host.setStatusText(Line::Pop3, "Next download at 10:00:00");
        host.setTooltip("Next download at 10:00:00");
        host.setTooltip("VelquorinMail - Running");
        host.setTooltip("VelquorinMail - Running");
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    EXPECT_TRUE(host.askYesNo("Pop3 downloading is in progress.Abort?"));
    EXPECT_EQ(out.str(),
              "07-12 09:00:01 POP3 pop.example.com alice Login successfull\n"
              "07-12 09:00:01 POP3 pop.example.com alice +OK 2 379\n"
              "Downloading from bob\n"
              "07-12 09:00:01 SMTP 127.0.0.1:25 Hello \n"
              "07-12 09:00:01 POP3 Finished downloading\n"
              "Dialup/Pop3: Next download at 10:00:00\n"
              "VelquorinMail - Running\n"
              "Pop3 downloading is in progress.Abort? Yes\n");
}

// For the journal: failures are errors, a delivery put off is a warning, and a mailbox's steps
// carry the mailbox and its server.
TEST(DaemonHost, GivesEachLineItsPriorityAndTheMailboxOfADownloadStep) {
    std::ostringstream out;
    EventLoop loop([](int) {});
    DaemonHost host(loop, out);
    std::vector<ServiceLine> lines;
    host.setLineWriter([&](const ServiceLine& line) { lines.push_back(line); });
    using List = GatewayHost::ActivityListId;
    host.activityRowAdded(List::Pop3,
                          {"t", "POP3", "pop.example.com", "alice", "Login successfull"}, 1);
    host.activityRowAdded(
        List::Pop3, {"t", "POP3", "pop.example.com", "alice", "PASS command failed. Error--ERR x"},
        2);
    host.activityRowAdded(List::Smtp,
                          {"t", "SMTP", "127.0.0.1:25", "",
                           "Mail left in file 0-1 for the next "
                           "attempt.Error 451"},
                          1);
    host.activityRowAdded(List::Smtp, {"t", "SMTP", "127.0.0.1:25", "", "Unable to open x.rcp"}, 2);
    host.activityRowAdded(List::Pop3, {"t", "DUN", "office", "dialer", "RAS Dial error - 7"}, 3);
    host.writeLine("velquorind: Terminated, stopping", ServiceLine::kNotice);
    using Health = GatewayHost::HealthEvent;
    // The mailbox comes as it is, not read back from the condition's text, which cannot tell
    // where a server text ends and a user name with a "/" begins.
    host.healthChanged(Health::Raised, "mailbox-failing:pop.example.com:995/ssl/alice",
                       {"pop.example.com:995", "ssl/alice"}, "alice failed 3 times");
    host.healthChanged(Health::Cleared, "spool-waiting", {}, "the spool is moving again");
    host.healthChanged(Health::Problem, "health", {}, "HEALTH.JSN was damaged");
    host.activityRowAdded(List::Pop3,
                          {"t", "POP3", "pop.example.com", "alice",
                           "Hint: this port expects TLS from the start: add /ssl"},
                          4);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(out.str().empty());
    const int expected[] = {ServiceLine::kInfo,  ServiceLine::kError,  ServiceLine::kWarning,
                            ServiceLine::kError, ServiceLine::kError,  ServiceLine::kNotice,
                            ServiceLine::kError, ServiceLine::kNotice, ServiceLine::kError,
                            ServiceLine::kError};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].priority, expected[i]) << lines[i].text;
    }
    EXPECT_EQ(lines[1].mailbox, "alice");
    EXPECT_EQ(lines[1].server, "pop.example.com");
    EXPECT_EQ(lines[1].text, "t POP3 pop.example.com alice PASS command failed. Error--ERR x");
    EXPECT_EQ(lines[2].mailbox, "");
    EXPECT_EQ(lines[2].server, "127.0.0.1:25");
    EXPECT_EQ(lines[4].mailbox, "");
    EXPECT_EQ(lines[6].text, "Alert: alice failed 3 times");
    EXPECT_EQ(lines[6].server, "pop.example.com:995");
    EXPECT_EQ(lines[6].mailbox, "ssl/alice");
    EXPECT_EQ(lines[7].text, "Recovered: the spool is moving again");
    EXPECT_EQ(lines[8].mailbox, "");
}

// Lines become journal entries only when standard output is the journal's stream, which systemd
// names in JOURNAL_STREAM; a child that inherited the variable but writes to a pipe or a terminal
// keeps plain text.
TEST(ServiceJournal, IsUsedOnlyWhenStandardOutputIsTheStreamSystemdNamed) {
    struct stat out {};
    ASSERT_EQ(::fstat(STDOUT_FILENO, &out), 0);
    const std::string device = std::to_string(out.st_dev);
    ::unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(serviceJournal::isStandardOutput());
    ::setenv("JOURNAL_STREAM", (device + ":" + std::to_string(out.st_ino)).c_str(), 1);
    EXPECT_TRUE(serviceJournal::isStandardOutput());
    ::setenv("JOURNAL_STREAM", (device + ":" + std::to_string(out.st_ino + 1)).c_str(), 1);
    EXPECT_FALSE(serviceJournal::isStandardOutput());
    ::setenv("JOURNAL_STREAM", "garbage", 1);
    EXPECT_FALSE(serviceJournal::isStandardOutput());
    ::unsetenv("JOURNAL_STREAM");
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

    // The metrics listen on loopback unless an address is given; they are the service's only.
    options = DaemonOptions::parse({"--metrics", "9100"}, err);
    ASSERT_TRUE(options && options->metrics);
    EXPECT_EQ(options->metrics->text(), "127.0.0.1:9100");
    options = DaemonOptions::parse({"--metrics=[::1]:9101"}, err);
    ASSERT_TRUE(options && options->metrics);
    EXPECT_EQ(options->metrics->text(), "[::1]:9101");
    EXPECT_FALSE(DaemonOptions::parse({"--metrics"}, err));
    EXPECT_FALSE(DaemonOptions::parse({"--metrics", "metrics.example.com:9100"}, err));
    EXPECT_FALSE(DaemonOptions::parse({"--once", "--metrics", "9100"}, err));
    EXPECT_NE(err.str().find("--metrics is for the service, not for --once"), std::string::npos);
}

}  // namespace
