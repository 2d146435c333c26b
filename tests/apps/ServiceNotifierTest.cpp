// What the service tells systemd, received on a datagram socket of the test set as NOTIFY_SOCKET,
// as systemd would receive it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "apps/daemon/ServiceNotifier.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ServiceProbes.h"

namespace {

using namespace std::chrono_literals;

TEST(ServiceNotifier, SendsReadyStatusWatchdogReloadAndStopAsTheProtocolSpellsThem) {
    TempWorkFolder work;
    // The socket is created before the notifier, so NOTIFY_SOCKET already names it when the first
    // message goes out.
    NotifySocket systemd(work.file("notify"));
    ServiceNotifier notifier;
    notifier.ready("next download 12:30, 0 waiting, 0 mailboxes failing");
    notifier.alive();
    notifier.status("next download 13:30, 3 waiting, 1 mailbox failing");
    // reloading() and stopping() take no text, yet the datagrams expected below show each adds a
    // STATUS line of its own.
    notifier.reloading();
    notifier.stopping();
    // next() returns one datagram per call in the order sent, or "(none)" after 5 s, so a missing
    // message fails the comparison instead of blocking the test.
    EXPECT_EQ(systemd.next(),
              "READY=1\nSTATUS=next download 12:30, 0 waiting, 0 mailboxes failing");
    EXPECT_EQ(systemd.next(), "WATCHDOG=1");
    EXPECT_EQ(systemd.next(), "STATUS=next download 13:30, 3 waiting, 1 mailbox failing");
    EXPECT_EQ(systemd.next(), "RELOADING=1\nSTATUS=reloading the configuration");
    EXPECT_EQ(systemd.next(), "STOPPING=1\nSTATUS=stopping");
}

TEST(ServiceNotifier, PingsTheWatchdogAtHalfTheIntervalSystemdGives) {
    ::unsetenv("WATCHDOG_PID");
    ::unsetenv("WATCHDOG_USEC");
    // With neither variable set, the period is zero.
    EXPECT_EQ(ServiceNotifier::watchdogPeriod(), 0ms);
    ::setenv("WATCHDOG_USEC", "60000000", 1);
    // WATCHDOG_USEC is in microseconds: 60000000 µs is 60 s, and half of that gives 30 s.
    EXPECT_EQ(ServiceNotifier::watchdogPeriod(), 30s);
    // Meant for another process (the one systemd started, when this is a child of it).
    ::setenv("WATCHDOG_PID", std::to_string(::getpid() + 1).c_str(), 1);
    // A WATCHDOG_PID that is not this process turns the period back to zero, even though
    // WATCHDOG_USEC is still set.
    EXPECT_EQ(ServiceNotifier::watchdogPeriod(), 0ms);
    ::unsetenv("WATCHDOG_PID");
    ::unsetenv("WATCHDOG_USEC");
}

TEST(ServiceNotifier, StatusTextCountsWaitingMessagesAndFailingMailboxes) {
    HealthState health;
    EXPECT_EQ(ServiceNotifier::statusText(std::string("12:30"), health),
              "next download 12:30, 0 waiting, 0 mailboxes failing");
    health.upload.waiting = 3;
    MailboxHealth failing;
    failing.consecutiveFailures = 2;
    MailboxHealth signedOut;
    signedOut.needsSignIn = true;
    // A default MailboxHealth does not count as failing. Only the one with consecutiveFailures = 2
    // does, so the text says "1 mailbox", in the singular.
    health.mailboxes = {MailboxHealth{}, failing};
    EXPECT_EQ(ServiceNotifier::statusText(std::string("12:30"), health),
              "next download 12:30, 3 waiting, 1 mailbox failing");
    health.mailboxes.push_back(signedOut);
    // The signed-out mailbox has no failures but still counts, giving 2. A missing download time
    // reads "no download scheduled".
    EXPECT_EQ(ServiceNotifier::statusText(std::nullopt, health),
              "no download scheduled, 3 waiting, 2 mailboxes failing");
}

}  // namespace
