// The service's metrics: the Prometheus text rendered from a health state, checked by Prometheus'
// own promtool, and the small HTTP endpoint that serves it, scraped over a real socket.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apps/daemon/HealthMetrics.h"
#include "apps/daemon/MetricsServer.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ServiceProbes.h"

namespace {

// A fixed clock, so every timestamp below is an exact number: kNow - 60 renders as 1796999940 and
// kNow + 3000 as 1797003000.
constexpr std::int64_t kNow = 1'797'000'000;

HealthState sampleHealth() {
    HealthState health;
    MailboxHealth ok;
    ok.mailbox = {"pop.example.com:995/ssl", "office"};
    ok.lastAttempt = kNow - 60;
    ok.lastSuccess = kNow - 60;
    ok.downloadedTotal = 42;
    ok.tokenExpiry = kNow + 3000;
    MailboxHealth failing;  // never succeeded; a name that needs escaping
    failing.mailbox = {"pop.example.net", "sales \"team\"\\a\nb"};
    failing.lastAttempt = kNow - 5;
    failing.consecutiveFailures = 3;
    failing.lastError = "PASS command failed. Error--ERR [AUTH] Authentication failed.";
    failing.needsSignIn = true;
    health.mailboxes = {ok, failing};
    health.upload.deliveredTotal = 40;
    health.upload.failedTotal = 1;
    health.upload.waiting = 2;
    health.upload.oldestWaiting = kNow - 900;
    health.upload.failed = 1;
    health.upload.lastDelivery = kNow - 30;
    return health;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Ages are rendered as now minus the stored time: oldestWaiting = kNow - 900 becomes
// velquorin_spool_oldest_waiting_age_seconds 900. Timestamps pass through unchanged, as
// lastDelivery = kNow - 30 becoming 1796999970.
TEST(HealthMetrics, NamesEachValueAfterTheConventionsAndLeavesOutTimesThatNeverWere) {
    const std::string text = healthMetrics::render(sampleHealth(), kNow);
    const std::string ok = "{server=\"pop.example.com:995/ssl\",mailbox=\"office\"}";
    const std::string failing =
        "{server=\"pop.example.net\",mailbox=\"sales \\\"team\\\"\\\\a\\nb\"}";
    for (const std::string& line : std::vector<std::string>{
             "# TYPE velquorin_mailbox_last_success_timestamp_seconds gauge",
             "velquorin_mailbox_last_success_timestamp_seconds" + ok + " 1796999940",
             "velquorin_mailbox_last_attempt_timestamp_seconds" + failing + " 1796999995",
             "velquorin_mailbox_consecutive_failures" + failing + " 3",
             "velquorin_mailbox_consecutive_failures" + ok + " 0",
             "# TYPE velquorin_mailbox_downloaded_messages_total counter",
             "velquorin_mailbox_downloaded_messages_total" + ok + " 42",
             "velquorin_mailbox_token_expiry_timestamp_seconds" + ok + " 1797003000",
             "velquorin_mailbox_needs_sign_in" + failing + " 1",
             "# TYPE velquorin_delivered_messages_total counter",
             "velquorin_delivered_messages_total 40",
             "velquorin_failed_messages_total 1",
             "velquorin_spool_waiting_messages 2",
             "velquorin_spool_oldest_waiting_age_seconds 900",
             "velquorin_spool_failed_messages 1",
             "velquorin_last_delivery_timestamp_seconds 1796999970",
         }) {
        // The trailing newline makes each expectation a whole line, so "... 1" cannot match the
        // start of a longer value such as "... 10".
        EXPECT_TRUE(contains(text, line + "\n")) << line << "\nin\n" << text;
    }
    // A mailbox that never succeeded has no success time (not 0, which would read as 1970),
    // and one without a token no expiry.
    EXPECT_FALSE(contains(text, "velquorin_mailbox_last_success_timestamp_seconds" + failing));
    EXPECT_FALSE(contains(text, "velquorin_mailbox_token_expiry_timestamp_seconds" + failing));
}

// Both the populated sample and a default HealthState must pass. Empty output from promtool means
// no lint warnings either, not only exit status 0.
TEST(HealthMetrics, PassPromtoolWithoutAWordForAFullAndAnEmptyState) {
    for (const HealthState& health : {sampleHealth(), HealthState{}}) {
        const std::string text = healthMetrics::render(health, kNow);
        auto verdict = promtoolCheck(text);
        // GTEST_SKIP ends the whole test at the first state if promtool is absent, so neither
        // state is checked then.
        if (!verdict) GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
        EXPECT_EQ(verdict->first, 0) << verdict->second << text;
        EXPECT_EQ(verdict->second, "") << text;
    }
}

// A bare port means 127.0.0.1. Any other host must be a numeric address, and an IPv6 one must be
// bracketed, so "::1:9103" is refused. Names, empty hosts or ports, non-digits and ports above
// 65535 (70000) are refused too.
TEST(MetricsAddress, TakesAPortForLoopbackOrAnAddressGivenExplicitly) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
    };
    for (const Case& c :
         {Case{"9100", "127.0.0.1", 9100}, Case{"127.0.0.1:9101", "127.0.0.1", 9101},
          Case{"0.0.0.0:9102", "0.0.0.0", 9102}, Case{"[::1]:9103", "::1", 9103},
          Case{"::1:9103", nullptr, 0}, Case{"localhost:9100", nullptr, 0},
          Case{"127.0.0.1:", nullptr, 0}, Case{"70000", nullptr, 0}, Case{":9100", nullptr, 0},
          Case{"", nullptr, 0}, Case{"91x", nullptr, 0}}) {
        std::optional<MetricsAddress> address = MetricsAddress::parse(c.text);
        // A nullptr host marks a case where parse must return no value.
        if (!c.host) {
            EXPECT_FALSE(address) << c.text;
            continue;
        }
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

// Port 0 lets the system choose a free port, which server.port() then reports. The lambda captures
// rendered by reference; rendered is declared first, so it outlives the server. Here promtool is
// optional, and its check is skipped quietly when it is missing.
TEST(MetricsServer, ServesTheMetricsOverHttpAndTheyPassPromtool) {
    const std::string rendered = healthMetrics::render(sampleHealth(), kNow);
    MetricsServer server([&] { return rendered; });
    std::string error;
    ASSERT_TRUE(server.open(*MetricsAddress::parse("127.0.0.1:0"), error)) << error;

    const std::string reply = exchange(server.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::size_t split = reply.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos) << reply;
    const std::string head = reply.substr(0, split);
    const std::string body = reply.substr(split + 4);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_TRUE(contains(head, "Content-Type: text/plain; version=0.0.4")) << head;
    // Content-Length must equal the rendered byte count exactly, so the body read after the blank
    // line is the whole text.
    EXPECT_TRUE(contains(head, "Content-Length: " + std::to_string(rendered.size()))) << head;
    EXPECT_EQ(body, rendered);
    auto verdict = promtoolCheck(body);
    if (verdict) {
        EXPECT_EQ(verdict->first, 0) << verdict->second;
        EXPECT_EQ(verdict->second, "");
    }
}

// Each case opens its own connection on the same server, so a later case being answered shows the
// server survived the earlier bad request. The 431 case sends a header longer than kMaxRequest
// without ever ending it. A query string is ignored, and an HTTP/1.0 request still gets an
// HTTP/1.1 status line.
TEST(MetricsServer, AnswersOtherRequestsWithTheirErrorAndStaysUp) {
    MetricsServer server([] { return std::string("x 1\n"); });
    std::string error;
    ASSERT_TRUE(server.open(*MetricsAddress::parse("127.0.0.1:0"), error)) << error;
    struct Case {
        std::string request;
        const char* status;
    };
    for (const Case& c :
         {Case{"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 "},
          Case{"POST /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 "},
          Case{"nonsense\r\n\r\n", "HTTP/1.1 400 "},
          Case{"GET /metrics HTTP/1.1\r\nX: " + std::string(MetricsServer::kMaxRequest + 10, 'a'),
               "HTTP/1.1 431 "},
          Case{"GET /metrics?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 "}}) {
        EXPECT_TRUE(exchange(server.port(), c.request).starts_with(c.status))
            << c.request.substr(0, 40);
    }
}

// The second open targets the first server's bound port. The reported error is the system's text
// for the failed bind, with no prefix added.
TEST(MetricsServer, APortInUseIsRefusedWithTheSystemsReason) {
    MetricsServer first([] { return std::string(); });
    std::string error;
    ASSERT_TRUE(first.open(*MetricsAddress::parse("127.0.0.1:0"), error)) << error;
    MetricsServer second([] { return std::string(); });
    EXPECT_FALSE(
        second.open(*MetricsAddress::parse("127.0.0.1:" + std::to_string(first.port())), error));
    EXPECT_EQ(error, "Address already in use");
}

}  // namespace
