// velquorind against a real Dovecot and a real SMTP receiver (smtp-sink) on 127.0.0.1: the
// one-shot run and its exit statuses, and the service started, delivering, reloading on SIGHUP
// and stopping on SIGTERM.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/doubles/ScriptedServer.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/DovecotServer.h"
#include "testing/peers/LoopbackPorts.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SmtpRecorderServer.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"
#include "tests/apps/ChildProgram.h"
#include "tests/apps/ServiceProbes.h"

using namespace std::chrono_literals;

namespace {

struct Servers {
    PeerFolder folder;
    TestCertificateAuthority authority;
    DovecotServer dovecot;
    SmtpSinkServer sink;
    // Refuses the configured recipient with 550; accepts every other one (the postmaster's).
    SmtpRecorderServer refusing;
};
Servers* servers = nullptr;

class ServersEnvironment : public testing::Environment {
public:
    void SetUp() override {
        servers = new Servers;
        Servers& s = *servers;
        ASSERT_FALSE(s.folder.Path().empty());
        ASSERT_TRUE(s.authority.Create(s.folder.Sub("ca"))) << s.authority.Error();
        ASSERT_TRUE(s.dovecot.Start(s.folder.Sub("dovecot"), s.authority)) << s.dovecot.Error();
        ASSERT_TRUE(s.sink.Start(s.folder.Sub("sink"))) << s.sink.Error();
        SmtpRecorderOptions refuse;
        refuse.refuseRecipients = {"OFFICE@LAN.EXAMPLE"};
        ASSERT_TRUE(s.refusing.Start(s.folder.Sub("refusing"), refuse)) << s.refusing.Error();
    }
    void TearDown() override {
        delete servers;
        servers = nullptr;
    }
};
const testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new ServersEnvironment);

std::string freshUser() {
    static int next = 0;
    std::string user = "daemon" + std::to_string(++next);
    EXPECT_TRUE(servers->dovecot.AddUser(user, "pw"));
    return user;
}

std::string message(const std::string& subject) {
    return "From: Sender <sender@example.com>\nTo: office@example.com\nSubject: " + subject +
           "\nMessage-ID: <" + subject +
           "@example.com>\nDate: Mon, 7 Dec 2026 09:00:00 +0000\n\n"
           "Body of " +
           subject + ".\n";
}

int sinkMessagesWith(const std::string& text) {
    int n = 0;
    for (const ReceivedMessage& m : servers->sink.Messages()) {
        if (m.data.find(text) != std::string::npos) ++n;
    }
    return n;
}

// Writes the work folder's configuration through velquorin-config, as an administrator would.
void configure(const TempWorkFolder& work, const std::string& user, const std::string& password,
               int smtpPort, bool deleteAfterDownload = true, const std::string& more = {}) {
    char toml[1024];
    std::snprintf(toml, sizeof toml,
                  "[connection]\ntype = \"lan\"\nsmtp_server = \"127.0.0.1:%d\"\n"
                  "check_interval = \"01:00:00\"\nretry_interval = \"00:30:00\"\n"
                  "[[mailboxes]]\nserver = \"127.0.0.1:%d\"\nmailbox = \"%s\"\n"
                  "password = \"%s\"\nrecipient = \"OFFICE@LAN.EXAMPLE\"\n"
                  "delete_after_download = %s\n",
                  smtpPort, servers->dovecot.Pop3Port(), user.c_str(), password.c_str(),
                  deleteAfterDownload ? "true" : "false");
    writeBytes(work.file("office.toml"), toml + more);
    std::optional<int> status = ChildProgram::run(
        {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
        work.file("config.out"));
    ASSERT_EQ(status, 0) << readBytes(work.file("config.out"));
}

std::optional<int> runOnce(const TempWorkFolder& work) {
    return ChildProgram::run({VQ_DAEMON, "--once", "--workdir", work.path()},
                             work.file("once.out"));
}

TEST(DaemonOnce, DownloadsEveryMailboxDeliversAndExitsZero) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-first")));
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-second")));
    configure(work, user, "pw", servers->sink.Port());

    EXPECT_EQ(runOnce(work), 0) << readBytes(work.file("once.out"));
    EXPECT_EQ(sinkMessagesWith("Subject: " + user + "-first"), 1);
    EXPECT_EQ(sinkMessagesWith("Subject: " + user + "-second"), 1);
    std::string out = readBytes(work.file("once.out"));
    EXPECT_NE(out.find(" POP3 Finished downloading\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(work.file("RCV")));
    // The daily logs are written as by the desktop program.
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.file("LOGS"))) {
        (void)entry;
        ++logs;
    }
    EXPECT_EQ(logs, 2);
}

// Mail, passwords and logs are for the gateway's own user, whatever umask it was started with.
TEST(DaemonOnce, EveryFileAndFolderItMakesIsForItsOwnerOnly) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-private")));
    const mode_t before = ::umask(022);
    configure(work, user, "pw", servers->sink.Port(), false);
    std::optional<int> status = runOnce(work);
    ::umask(before);
    ASSERT_EQ(status, 0) << readBytes(work.file("once.out"));

    namespace fs = std::filesystem;
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "office.toml" || name == "config.out" || name == "once.out") continue;
        const fs::perms mode = entry.status().permissions() & fs::perms::all;
        if (entry.is_directory()) {
            EXPECT_EQ(mode, fs::perms::owner_all) << entry.path();
        } else {
            ++files;
            EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << entry.path();
        }
    }
    // The configuration and its backup, the counter, the sent pair, the UIDL and Message-ID
    // stores and two daily logs at least.
    EXPECT_GE(files, 7);
}

TEST(DaemonOnce, ExitsOneOnADownloadErrorFiveOnMailLeftWaitingAndTwoWithoutAWholeConfiguration) {
    {
        SCOPED_TRACE("wrong password");
        TempWorkFolder work;
        configure(work, freshUser(), "wrong", servers->sink.Port());
        EXPECT_EQ(runOnce(work), 1);
        EXPECT_NE(readBytes(work.file("once.out")).find("Finished downloading with error(s)"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("SMTP server not listening");
        TempWorkFolder work;
        std::string user = freshUser();
        ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-waiting")));
        // A port nothing listens on: the pair stays in RCV for a later pass.
        configure(work, user, "pw", 1);
        EXPECT_EQ(runOnce(work), 5) << readBytes(work.file("once.out"));
        EXPECT_FALSE(std::filesystem::is_empty(work.file("RCV")));
    }
    {
        SCOPED_TRACE("no configuration");
        TempWorkFolder work;
        EXPECT_EQ(runOnce(work), 2);
        EXPECT_NE(readBytes(work.file("once.out")).find("no configuration"), std::string::npos);
    }
    {
        SCOPED_TRACE("empty configuration");
        TempWorkFolder work;
        writeBytes(work.file("VLQRIN.CFG"), "");
        EXPECT_EQ(runOnce(work), 2);
        EXPECT_NE(readBytes(work.file("once.out")).find("damaged configuration"),
                  std::string::npos);
    }
}

// The office server refuses the message for good: --once says so with its own status, the
// postmaster gets one alert mail, and the status check sees the mail under FAILED.
TEST(DaemonOnce, AMessageFiledUnderFailedExitsFourAndAlertsThePostmasterOnce) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-refused")));
    configure(work, user, "pw", servers->refusing.Port(), true,
              "[alerts]\npostmaster = \"IT-" + user + "@LAN.EXAMPLE\"\n");
    EXPECT_EQ(runOnce(work), 4) << readBytes(work.file("once.out"));
    EXPECT_FALSE(std::filesystem::is_empty(work.file("FAILED")));
    EXPECT_EQ(runOnce(work), 0) << readBytes(work.file("once.out"));  // nothing new failed

    int alerts = 0;
    for (const ReceivedMessage& m : servers->refusing.Messages()) {
        if (m.recipients == std::vector<std::string>{"IT-" + user + "@LAN.EXAMPLE"}) {
            ++alerts;
            EXPECT_NE(
                m.data.find("Subject: VelquorinMail alert: Spool: 1 message filed under FAILED"),
                std::string::npos)
                << m.data;
        }
    }
    EXPECT_EQ(alerts, 1);
    std::optional<int> check = ChildProgram::run(
        {VQ_CONFIG_TOOL, "--workdir", work.path(), "status", "--check"}, work.file("check.out"));
    EXPECT_EQ(check, 1) << readBytes(work.file("check.out"));
}

// XMT is a file, so the delivered pair cannot be filed: the run ends in an error, and the pair,
// marked in RCV, is not sent again by the next run.
TEST(DaemonOnce, MailThatCannotBeFiledAfterDeliveryEndsInAnErrorAndIsNotSentAgain) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-unfiled")));
    configure(work, user, "pw", servers->sink.Port());
    writeBytes(work.file("XMT"), "");

    EXPECT_EQ(runOnce(work), 6) << readBytes(work.file("once.out"));
    EXPECT_NE(readBytes(work.file("once.out")).find("Move error: "), std::string::npos);
    EXPECT_EQ(runOnce(work), 0) << readBytes(work.file("once.out"));
    EXPECT_EQ(sinkMessagesWith("Subject: " + user + "-unfiled"), 1);
}

TEST(DaemonService, DeliversRestartsOnHangupAndStopsCleanlyOnTerm) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-service")));
    configure(work, user, "pw", servers->sink.Port());

    ChildProgram daemon;
    ASSERT_TRUE(daemon.start({VQ_DAEMON, "--workdir", work.path()}, work.file("daemon.out")));
    // The first download at the first tick (2 s), the upload pass 10 s after the start.
    ASSERT_TRUE(daemon.waitForOutput(" SMTP ", 30s)) << daemon.output();
    auto delivered = std::chrono::steady_clock::now() + 30s;
    while (sinkMessagesWith("Subject: " + user + "-service") == 0 &&
           std::chrono::steady_clock::now() < delivered) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(sinkMessagesWith("Subject: " + user + "-service"), 1) << daemon.output();

    daemon.signal(SIGHUP);
    EXPECT_TRUE(daemon.waitForOutput("VelquorinMail - Running", 20s, 2)) << daemon.output();

    daemon.signal(SIGTERM);
    // Nothing is in transfer, so the stop is immediate; the stop time-out would allow 60 s.
    auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon.waitFor(65s), 0) << daemon.output();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 61s);
    std::string out = daemon.output();
    EXPECT_NE(out.find("velquorind: Terminated, stopping"), std::string::npos) << out;
    EXPECT_NE(out.rfind("VelquorinMail - Not Running"), std::string::npos) << out;
}

// The service and a cron job on one work folder: the second gateway names the first and ends
// with its own status before it touches the folder, and so does an import; once the service has
// stopped, the cron job runs and the message has still been delivered once.
TEST(DaemonOnce, RefusesAWorkFolderAnotherGatewayHoldsAndNamesIt) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-once-only")));
    configure(work, user, "pw", servers->sink.Port(), false);

    ChildProgram service;
    ASSERT_TRUE(service.start({VQ_DAEMON, "--workdir", work.path()}, work.file("daemon.out")));
    ASSERT_TRUE(service.waitForOutput("VelquorinMail - Running", 20s)) << service.output();
    const std::string holder = readBytes(work.file("VLQRIN.LCK"));
    ASSERT_EQ(holder.substr(holder.find(' ')), " velquorind\n");
    const std::string inUse = "the work folder " + work.path() +
                              " is in use by velquorind (process " +
                              holder.substr(0, holder.find(' ')) + ")";

    EXPECT_EQ(runOnce(work), 3);
    EXPECT_EQ(readBytes(work.file("once.out")), "velquorind: " + inUse + "\n");
    std::optional<int> imported = ChildProgram::run(
        {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
        work.file("config.out"));
    EXPECT_EQ(imported, 3);
    EXPECT_NE(readBytes(work.file("config.out")).find("velquorin-config: " + inUse),
              std::string::npos)
        << readBytes(work.file("config.out"));

    auto delivered = std::chrono::steady_clock::now() + 30s;
    while (sinkMessagesWith("Subject: " + user + "-once-only") == 0 &&
           std::chrono::steady_clock::now() < delivered) {
        std::this_thread::sleep_for(100ms);
    }
    service.signal(SIGTERM);
    ASSERT_EQ(service.waitFor(65s), 0) << service.output();

    EXPECT_EQ(runOnce(work), 0) << readBytes(work.file("once.out"));
    EXPECT_EQ(sinkMessagesWith("Subject: " + user + "-once-only"), 1);
}

// A lock that cannot be taken at all (here its file is a folder) stops a gateway as a lock held
// by another does: two gateways that each went on would deliver every message twice.
TEST(DaemonOnce, AWorkFolderLockThatCannotBeTakenStopsItWithTheReason) {
    TempWorkFolder work;
    std::string user = freshUser();
    ASSERT_TRUE(servers->dovecot.PlaceMessage(user, message(user + "-unlocked")));
    configure(work, user, "pw", servers->sink.Port(), false);
    std::filesystem::remove(work.file("VLQRIN.LCK"));  // left by the import
    std::filesystem::create_directory(work.file("VLQRIN.LCK"));

    EXPECT_EQ(runOnce(work), 3);
    EXPECT_EQ(
        readBytes(work.file("once.out")).rfind("velquorind: cannot lock the work folder: ", 0), 0u)
        << readBytes(work.file("once.out"));
    std::optional<int> imported = ChildProgram::run(
        {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
        work.file("config.out"));
    EXPECT_EQ(imported, 3);
    EXPECT_EQ(sinkMessagesWith("Subject: " + user + "-unlocked"), 0);
}

TEST(DaemonService, TermDuringADownloadStopsAfterTheSixtySecondTimeOut) {
    // A server that greets and then never answers: the session waits in its login, within the
    // long receive time-out (one that never greets is given up after seconds). The pause outlasts
    // the stop time-out; the client's close then ends the script.
    using S = ScriptedServer;
    ScriptedServer silent({S::Send("+OK ready\r\n"), S::Pause(66000)});
    TempWorkFolder work;
    writeBytes(work.file("office.toml"),
               "[connection]\ntype = \"lan\"\nsmtp_server = \"127.0.0.1:" +
                   std::to_string(servers->sink.Port()) +
                   "\"\n[[mailboxes]]\nserver = \"127.0.0.1:" + std::to_string(silent.Port()) +
                   "\"\nmailbox = \"stuck\"\npassword = \"pw\"\nrecipient = \"X@LAN\"\n"
                   "delete_after_download = false\n");
    ASSERT_EQ(ChildProgram::run(
                  {VQ_CONFIG_TOOL, "--workdir", work.path(), "import", work.file("office.toml")},
                  work.file("config.out")),
              0);

    ChildProgram daemon;
    ASSERT_TRUE(daemon.start({VQ_DAEMON, "--workdir", work.path()}, work.file("daemon.out")));
    ASSERT_TRUE(daemon.waitForOutput("Opening connection to 127.0.0.1:", 20s)) << daemon.output();
    daemon.signal(SIGTERM);
    auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(daemon.waitFor(90s), 0) << daemon.output();
    auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_GE(took, 59s);
    EXPECT_LT(took, 75s);
    std::string out = daemon.output();
    for (const char* text :
         {"Pop3 downloading is in progress.Abort? Yes", "VelquorinMail - Stopping in progress",
          "POP3 Pop3 Thread Terminated on timeout", "VelquorinMail - Not Running"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
}

TEST(DaemonService, WithoutAWholeConfigurationSaysSoAndExitsTwo) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        const char* said;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "no configuration: cannot read "},
        {"empty", "", "damaged configuration: "},
        {"cut off", std::string(70000, '\0'), "damaged configuration: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkFolder work;
        if (c.file) {
            writeBytes(work.file("VLQRIN.CFG"), *c.file);
            writeBytes(work.file("VLQRIN.BAK"), "the last good one");
        }
        ChildProgram daemon;
        ASSERT_TRUE(daemon.start({VQ_DAEMON, "--workdir", work.path()}, work.file("daemon.out")));
        EXPECT_EQ(daemon.waitFor(20s), 2);
        const std::string out = daemon.output();
        EXPECT_NE(out.find(std::string(c.said) + work.file("VLQRIN.CFG")), std::string::npos)
            << out;
        if (c.file) {
            EXPECT_NE(out.find("the file has " + std::to_string(c.file->size()) + " bytes"),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("VLQRIN.BAK"), std::string::npos) << out;
        }
    }
}

}  // namespace

namespace {

// The service as systemd runs it (Type=notify with a watchdog) and with its metrics endpoint:
// ready once the schedule is armed, a status line, the watchdog pinged, metrics that Prometheus'
// promtool accepts, and the stop announced.
TEST(DaemonService, TellsSystemdItIsReadyPingsTheWatchdogAndServesItsMetrics) {
    TempWorkFolder work;
    std::string user = freshUser();
    configure(work, user, "pw", servers->sink.Port());
    const uint16_t port = PickFreeLoopbackPort();
    ASSERT_NE(port, 0);

    NotifySocket systemd(work.file("notify"));
    ::setenv("WATCHDOG_USEC", "2000000", 1);
    ChildProgram daemon;
    ASSERT_TRUE(daemon.start(
        {VQ_DAEMON, "--workdir", work.path(), "--metrics", "127.0.0.1:" + std::to_string(port)},
        work.file("daemon.out")));
    ::unsetenv("WATCHDOG_USEC");

    std::string ready = systemd.next();
    EXPECT_TRUE(ready.starts_with("READY=1\nSTATUS=next download ")) << ready;
    EXPECT_TRUE(ready.ends_with(", 0 waiting, 0 mailboxes failing")) << ready;
    // Half of the 2 s the watchdog allows; a status line comes with each ping.
    bool pinged = false;
    for (int i = 0; i < 6 && !pinged; ++i) pinged = systemd.next() == "WATCHDOG=1";
    EXPECT_TRUE(pinged);

    ASSERT_TRUE(WaitForLoopbackPort(port, 5000));
    const std::string reply = exchange(port, "GET /metrics HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
    EXPECT_NE(body.find("\nvelquorin_spool_waiting_messages 0\n"), std::string::npos) << body;
    if (auto verdict = promtoolCheck(body)) {
        EXPECT_EQ(verdict->first, 0) << verdict->second;
        EXPECT_EQ(verdict->second, "");
    }

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitFor(65s), 0) << daemon.output();
    bool stopping = false;
    for (int i = 0; i < 10 && !stopping; ++i) {
        std::string said = systemd.next();
        stopping = said.starts_with("STOPPING=1");
        if (said == "(none)") break;
    }
    EXPECT_TRUE(stopping);
}

TEST(DaemonService, AMetricsPortInUseEndsTheStartWithFourAndSaysWhy) {
    TempWorkFolder work;
    configure(work, freshUser(), "pw", servers->sink.Port());
    const uint16_t port = PickFreeLoopbackPort();
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);

    ChildProgram daemon;
    ASSERT_TRUE(
        daemon.start({VQ_DAEMON, "--workdir", work.path(), "--metrics", std::to_string(port)},
                     work.file("daemon.out")));
    EXPECT_EQ(daemon.waitFor(20s), 4) << daemon.output();
    EXPECT_NE(daemon.output().find("velquorind: cannot serve metrics on 127.0.0.1:" +
                                   std::to_string(port) + ": Address already in use"),
              std::string::npos)
        << daemon.output();
    ::close(taken);
}

}  // namespace
