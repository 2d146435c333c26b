// Connections that fail at their start, against real listeners on 127.0.0.1: each keeps its
// specified failure line and adds the reason and, where the mistake can be recognised, the fix,
// and none of them waits for the long time-outs of a running session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "testing/doubles/ScriptedServer.h"
#include "testing/doubles/SilentServer.h"
#include "testing/peers/LoopbackPorts.h"
#include "tests/flow/FlowHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lines logged from `first` on; empty when it was not logged.
std::vector<std::string> linesFrom(const std::vector<std::string>& log, const std::string& first) {
    const auto found = std::find(log.begin(), log.end(), first);
    return {found, log.end()};
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(FlowConnectionFailures, EachFailureSaysWhyAndWhatToDo) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: carol@else.example\n")));
    const std::string pop3 = std::to_string(Servers().dovecot.Pop3Port());
    const std::string pop3s = std::to_string(Servers().dovecot.Pop3sPort());
    const std::string ca = Servers().authority.CaCertificate();
    SilentServer silent;
    // A listener whose queue of connections is full: the system drops the next attempt unanswered,
    // as a firewall does.
    SilentServer full(0);
    full.fillQueue();
    // A server on a TLS port that answers the plain client with a TLS alert, then hangs up. It
    // waits 10 s for its client, so its case comes before the slow one.
    using S = ScriptedServer;
    ScriptedServer alerting({S::Send(std::string("\x15\x03\x01\x00\x02\x02\x46", 7)), S::Close()});

    const std::string noGreeting =
        "Hint: the server sent no greeting: if this port expects TLS from the start (as 995 "
        "does), add /ssl";
    struct Case {
        std::string name;
        std::string server;
        std::string caFile;
        int firstAnswerMilliseconds;
        // The lines after "Unable to open connection. Error-"; a reason ending in '*' is a prefix.
        std::vector<std::string> added;
        double mostSeconds;
        int greetingMilliseconds = 0;  // 0: the session's own allowance
        // Logged before the failure: that the greeting is late and the session still waits.
        std::string stillWaiting = {};
    };
    const Case cases[] = {
        {"TLS alert for a greeting",
         "127.0.0.1:" + std::to_string(alerting.Port()),
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"Connection error: the server closed the connection",
          "Hint: this port expects TLS from the start: add /ssl"},
         2},
        {"refused",
         "127.0.0.1:" + std::to_string(PickFreeLoopbackPort()),
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"Connection error: Connection refused",
          "Hint: no POP3 server listens on this port: check the server's name and port (110 for "
          "POP3 and /tls, 995 with /ssl)"},
         2},
        // An empty label: the resolver refuses the name itself and asks no name server.
        {"unknown host",
         "pop..vq-flow.invalid",
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"Connection error: Name or service not known", "Hint: check the server's name"},
         2},
        {"unanswered connection",
         "127.0.0.1:" + std::to_string(full.port()),
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"Connection error: timed out after 500 ms: nothing answered the connection",
          "Hint: nothing answered at this address and port: check the server's name and port, "
          "and that no firewall drops the connection"},
         3},
        // A server may delay its greeting on purpose: the session says so after the first
        // answer's usual limit, and waits the whole allowance (shortened here).
        {"silent server",
         "127.0.0.1:" + std::to_string(silent.port()),
         ca,
         500,
         {"Connection error: timed out after 1500 ms: the server sent nothing", noGreeting},
         3,
         1500,
         "No greeting from 127.0.0.1:" + std::to_string(silent.port()) +
             " after 500 ms; still waiting up to 1500 ms in all (a server may delay its greeting "
             "on "
             "purpose; if this port expects TLS from the start, add /ssl)"},
        {"TLS to the plain port",
         "localhost/ssl:" + pop3,
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"SSL error: *",
          "Hint: the server does not speak TLS on this port: remove /ssl or use /tls"},
         2},
        {"untrusted authority",
         "localhost/ssl:" + pop3s,
         "",
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"SSL error: *",
          "Hint: add the provider's CA with `ca_file`, or, only for a server you trust, use "
          "/novalidate-cert"},
         2},
        {"another authority in ca_file",
         "localhost/ssl:" + pop3s,
         Servers().authority.OtherCaCertificate(),
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"SSL error: *", "Hint: the CA file " + Servers().authority.OtherCaCertificate() +
                              " does not hold the authority that signed this server's "
                              "certificate: add the provider's CA to it, or, only for a server "
                              "you trust, use /novalidate-cert"},
         2},
        {"unreadable ca_file",
         "localhost/ssl:" + pop3s,
         "/nonexistent/vq-ca.pem",
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"SSL error: cannot load the CA file /nonexistent/vq-ca.pem: *",
          "Hint: check `ca_file`: the file must be readable by the gateway and hold PEM "
          "certificates"},
         2},
        // The default first answer's limit: the slowest case, and the one the admin meets (on a
        // port other than 995, where the session gives up at once).
        {"plain to the TLS port, default deadline",
         "localhost:" + pop3s,
         ca,
         VqTimeLimits::kFirstAnswerMilliseconds,
         {"Connection error: timed out after 10500 ms: the server sent nothing", noGreeting},
         15,
         10500,
         "No greeting from localhost:" + pop3s +
             " after 10 s; still waiting up to 10500 ms in all (a server may delay its greeting on "
             "purpose; if this port expects TLS from the start, add /ssl)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness flow(user);
        flow.mailbox().server.assign(c.server);
        flow.tls().caFile = c.caFile;
        flow.timeLimits().firstAnswerMilliseconds = c.firstAnswerMilliseconds;
        flow.timeLimits().greetingMilliseconds = c.greetingMilliseconds;
        flow.timeLimits().connectMilliseconds = 500;
        const Clock::time_point start = Clock::now();
        flow.download();
        EXPECT_LT(secondsSince(start), c.mostSeconds);
        EXPECT_TRUE(flow.downloadError());
        if (!c.stillWaiting.empty()) {
            EXPECT_TRUE(flow.pop3Logged(c.stillWaiting)) << testing::PrintToString(flow.pop3Log());
        }
        const std::vector<std::string> added =
            linesFrom(flow.pop3Log(), "Unable to open connection. Error-");
        ASSERT_EQ(added.size(), c.added.size() + 1) << testing::PrintToString(flow.pop3Log());
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            const std::string& expected = c.added[i];
            if (expected.ends_with('*')) {
                EXPECT_TRUE(added[i + 1].starts_with(expected.substr(0, expected.size() - 1)))
                    << added[i + 1];
            } else {
                EXPECT_EQ(added[i + 1], expected);
            }
        }
    }

    // With the test authority in ca_file, the same server is trusted and the mail comes.
    FlowHarness trusted(user);
    trusted.mailbox().server.assign("localhost/ssl:" + pop3s);
    trusted.tls().caFile = ca;
    trusted.download();
    EXPECT_FALSE(trusted.downloadError());
    EXPECT_EQ(trusted.files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);
}

TEST(FlowConnectionFailures, SmtpServerThatDoesNotGreetIsWaitedForAndNamed) {
    const std::string user = FreshPopUser();
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: carol@else.example\n")));
    FlowHarness flow(user);
    flow.mailbox().recipient.assign("DESK@LAN.EXAMPLE");
    flow.download();
    ASSERT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);

    SilentServer silent;
    flow.timeLimits().firstAnswerMilliseconds = 500;
    flow.timeLimits().greetingMilliseconds = 1500;  // five minutes, shortened here
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(flow.upload(silent.port()), 1);
    EXPECT_LT(secondsSince(start), 4);
    EXPECT_TRUE(flow.smtpLogged(
        "No greeting from 127.0.0.1:" + std::to_string(silent.port()) +
        " after 500 ms; still waiting up to 1500 ms in all (a server may delay its greeting on "
        "purpose; if this port expects TLS from the start, give the office SMTP server's plain "
        "port (usually 25))"));
    EXPECT_EQ(linesFrom(flow.smtpLog(), "Unable to open connection.Error -0"),
              (std::vector<std::string>{
                  "Unable to open connection.Error -0",
                  "Connection error: timed out after 1500 ms: the server sent nothing",
                  "Hint: the server sent no greeting: if this port expects TLS from the start, "
                  "give the office SMTP server's plain port (usually 25)",
              }));

    // A greeting that comes after the first answer's usual limit, within the allowance: the
    // mail goes.
    using S = ScriptedServer;
    ScriptedServer late({S::Pause(1200), S::Send("220 late\r\n"), S::ReadLine(),
                         S::Send("250 x\r\n"), S::ReadLine(), S::Send("250 sender\r\n"),
                         S::ReadLine(), S::Send("250 recipient\r\n"), S::ReadLine(),
                         S::Send("354 go\r\n"), S::ReadUntil("\r\n.\r\n"),
                         S::Send("250 queued\r\n"), S::ReadLine(), S::Send("221 bye\r\n")});
    flow.timeLimits().greetingMilliseconds = 0;  // the session's own five minutes
    EXPECT_EQ(flow.upload(late.Port()), 1);
    EXPECT_TRUE(flow.smtpLogged("No greeting from 127.0.0.1:" + std::to_string(late.Port()) +
                                " after 500 ms; still waiting up to 300 s in all (a server may "
                                "delay its greeting on purpose; if this port expects TLS from "
                                "the start, give the office SMTP server's plain port (usually "
                                "25))"));
    EXPECT_EQ(flow.files(WorkFolder::Folder::Xmt, ".rcv").size(), 1u);

    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: carol@else.example\n")));
    flow.download();
    const uint16_t closed = PickFreeLoopbackPort();
    EXPECT_EQ(flow.upload(closed), 1);
    const std::vector<std::string> log = flow.smtpLog();
    EXPECT_EQ(log.back(),
              "Hint: no SMTP server listens on this port: check that the office SMTP server runs "
              "and the SMTP server setting's name and port");
    EXPECT_EQ(flow.files(WorkFolder::Folder::Rcv, ".rcv").size(), 1u);
}

}  // namespace
