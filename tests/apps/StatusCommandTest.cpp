// `velquorin-config status`: the levels as a monitoring system reads them (`--check` and its exit
// codes), the readable table, --json, and the table [alerts] through import and export.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/config/ConfigTool.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "engine/health/HealthStateFile.h"
#include "engine/spool/Spool.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ConfigToolRun.h"

namespace {

constexpr const char* kServer = "pop.example.com";

// A work folder with one active mailbox "alice" at kServer, or none.
void configure(const WorkFolder& folder) {
    // Starts from the defaults, so every other field keeps its default value. Only the SMTP server
    // and the first mailbox slot are filled in.
    auto record = std::make_unique<ConfigRecord>(ConfigRecord::defaults());
    record->smtpServer.assign("mail.office.lan");
    MailboxEntry& m = record->mailboxes[0];
    m.enabled = 1;
    m.server.assign(kServer);
    m.mailbox.assign("alice");
    m.recipient.assign("ALICE@OFFICE.LAN");
    ASSERT_TRUE(saveSettings(folder, *record).ok());
    // The spool folders are created here, so the status finds an empty spool; the table test
    // expects "0 messages waiting" from it.
    Spool(folder).createFolders();
}

// A message file placed in a spool folder, `minutesAgo` old.
void placeMessage(const WorkFolder& folder, WorkFolder::Folder where, int minutesAgo) {
    const std::string path = folder.queueFile(where, "0-1", WorkFolder::QueueFile::Message);
    // The recipients file is written beside the message under the same name "0-1". Only the
    // message file's time is set below.
    writeBytes(folder.queueFile(where, "0-1", WorkFolder::QueueFile::Recipients), "A@B\r\n");
    writeBytes(path, "Subject: x\r\n\r\nx\r\n");
    // The age is set through the file's times: 40 minutes back is now minus 2400 s. utime sets
    // both the access time and the modification time to `when`.
    const std::time_t when = std::time(nullptr) - minutesAgo * 60;
    const struct utimbuf times { when, when };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// A negative lastSuccessAgo stands for "never succeeded" and gives lastSuccess = 0. Any failures
// also give failingSince ten minutes back and an authentication error. lastAttempt is always a
// minute back.
HealthState aliceWith(int failures, std::int64_t lastSuccessAgo) {
    HealthState state;
    MailboxHealth m;
    m.mailbox = {kServer, "alice"};
    const std::int64_t now = std::time(nullptr);
    m.lastAttempt = now - 60;
    m.lastSuccess = lastSuccessAgo < 0 ? 0 : now - lastSuccessAgo;
    m.consecutiveFailures = failures;
    m.failingSince = failures ? now - 600 : 0;
    m.lastError = failures ? "PASS command failed. Error--ERR [AUTH] Authentication failed." : "";
    state.mailboxes.push_back(m);
    return state;
}

TEST(StatusCheck, ExitCodesFollowTheMonitoringPluginLevels) {
    struct Case {
        const char* name;
        std::function<void(const WorkFolder&)> prepare;
        int status;
        const char* says;
    };
    // The helper returns a prepare step that configures the folder and saves `state`. Because
    // `state` is captured by value, each case keeps its own copy.
    const auto recorded = [](HealthState state) {
        return [state](const WorkFolder& folder) {
            configure(folder);
            ASSERT_TRUE(HealthStateFile::save(folder, state).ok());
        };
    };
    // The expected codes follow the monitoring plugin levels: 0 OK, 1 WARNING, 2 CRITICAL, 3
    // UNKNOWN. For example, 25 hours without success is over the 24-hour default of
    // hours_without_success, so that case is 2.
    const Case cases[] = {
        {"no configuration", [](const WorkFolder&) {}, 3, "VELQUORIN UNKNOWN - "},
        {"nothing recorded yet", configure, 3, "no session recorded yet"},
        {"all well", recorded(aliceWith(0, 60)), 0, "VELQUORIN OK - 1 mailbox(es) OK"},
        {"one failure", recorded(aliceWith(1, 3600)), 1,
         "alice WARNING: 1 failed session in a row: PASS command failed"},
        {"failures in a row", recorded(aliceWith(3, 3600)), 2,
         "alice CRITICAL: 3 failed sessions in a row"},
        {"a day without success", recorded(aliceWith(0, 25 * 3600)), 2,
         "alice CRITICAL: no successful session for 25 hours"},
        {"needs sign-in",
         [&](const WorkFolder& folder) {
             HealthState state = aliceWith(0, 60);
             // needsSignIn alone is critical, even with a success a minute ago and no failures.
             state.mailboxes[0].needsSignIn = true;
             recorded(state)(folder);
         },
         2, "alice CRITICAL: needs sign-in"},
        {"message waiting 40 minutes",
         [&](const WorkFolder& folder) {
             recorded(aliceWith(0, 60))(folder);
             // An RCV message 40 minutes old only warns (1). The same message at 120 minutes, in
             // the next case, is critical (2).
             placeMessage(folder, WorkFolder::Folder::Rcv, 40);
         },
         1, "spool: 1 message waiting in RCV, the oldest for 40 minutes"},
        {"message stuck for 2 hours",
         [&](const WorkFolder& folder) {
             recorded(aliceWith(0, 60))(folder);
             placeMessage(folder, WorkFolder::Folder::Rcv, 120);
         },
         2, "the oldest for 120 minutes"},
        {"mail under FAILED",
         [&](const WorkFolder& folder) {
             recorded(aliceWith(0, 60))(folder);
             placeMessage(folder, WorkFolder::Folder::Failed, 5);
         },
         1, "spool: 1 message filed under FAILED"},
        {"failed mail not watched",
         [&](const WorkFolder& folder) {
             recorded(aliceWith(0, 60))(folder);
             placeMessage(folder, WorkFolder::Folder::Failed, 5);
             GatewaySettings settings;
             // With alerts.failedMail off, the same FAILED message that warns in the case above
             // leaves the level at OK (0).
             settings.alerts.failedMail = false;
             ASSERT_TRUE(saveGatewaySettings(folder, settings).ok());
         },
         0, "VELQUORIN OK"},
        {"damaged state file",
         [](const WorkFolder& folder) {
             configure(folder);
             // The state file is cut off in the middle of its JSON. A state that cannot be read
             // gives UNKNOWN (3), not OK.
             writeBytes(folder.healthFile(), "{\"format\": 1, \"mailb");
         },
         3, "the health state cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkFolder temp;
        // Each case gets a fresh temporary folder, so nothing one case writes leaks into the next.
        c.prepare(WorkFolder(temp.path()));
        const ToolResult result = runTool(temp.path(), {"status", "--check"});
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        // The output must be exactly one line: its first newline is also its last character.
        EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line: " << result.out;
    }
}

TEST(StatusTable, ShowsEachMailboxTheSpoolAndTheLastRunsAndJsonTheSame) {
    TempWorkFolder temp;
    const WorkFolder folder(temp.path());
    // Three failures in a row and no success ever. This makes the mailbox, and so the overall
    // status, CRITICAL.
    HealthState state = aliceWith(3, -1);
    RunRecord run;
    // The run started two minutes ago and lasted 5 s. With ok = false, the table marks it "(with
    // errors)".
    run.started = std::time(nullptr) - 120;
    run.ended = run.started + 5;
    run.downloaded = 2;
    run.delivered = 1;
    run.failed = 1;
    run.ok = false;
    state.lastRuns.push_back(run);
    configure(folder);
    ASSERT_TRUE(HealthStateFile::save(folder, state).ok());

    const ToolResult table = runTool(temp.path(), {"status"});
    // Without --check, the status command exits 0 even when the level is CRITICAL; the level only
    // appears in the text.
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("VelquorinMail status: CRITICAL\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("pop.example.com/alice  CRITICAL  3 failed sessions in a row"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("spool                  OK        0 messages waiting"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("downloaded 2, delivered 1, failed 1  (with errors)"),
              std::string::npos)
        << table.out;
    // The test's folder is on an ordinary local disk (FUSE and the others: tests/mounts).
    const FileSystem::Durability disk = FileSystem::posix()->durabilityOf(temp.path());
    // The file system name and the sync wording both come from the same durabilityOf result. The
    // JSON below must agree with it (syncs_each_file false).
    EXPECT_NE(
        table.out.find("\nSpool file system: " + disk.fileSystem + " (one sync for all files)\n"),
        std::string::npos)
        << table.out;

    const ToolResult json = runTool(temp.path(), {"status", "--json"});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["level"], "CRITICAL");
    EXPECT_EQ(document["mailboxes"][0]["subject"], "pop.example.com/alice");
    EXPECT_EQ(document["mailboxes"][0]["level"], "CRITICAL");
    EXPECT_EQ(document["state"]["mailboxes"][0]["consecutive_failures"], 3);
    EXPECT_EQ(document["spool"]["level"], "OK");
    EXPECT_EQ(document["spool_file_system"]["name"], disk.fileSystem);
    EXPECT_EQ(document["spool_file_system"]["syncs_each_file"], false);

    // --json together with --check, and --check on a command other than status, are both refused
    // with the usage code.
    EXPECT_EQ(runTool(temp.path(), {"status", "--json", "--check"}).status, ConfigTool::kUsage);
    EXPECT_EQ(runTool(temp.path(), {"show", "--check"}).status, ConfigTool::kUsage);
}

TEST(AlertsTable, ImportKeepsItBesideTheConfigurationAndExportGivesItBack) {
    TempWorkFolder temp;
    const WorkFolder folder(temp.path());
    configure(folder);
    const std::string exported = runTool(temp.path(), {"export", "--with-passwords"}).out;
    // With no alerts configured, the export has no [alerts] table at all.
    EXPECT_EQ(exported.find("[alerts]"), std::string::npos);
    // The configuration file is kept as it is now, to show that importing alerts leaves it
    // byte-for-byte unchanged and stores them in the gateway settings file.
    const std::string before = readBytes(folder.configFile());

    const std::string withAlerts = exported +
                                   "\n[alerts]\npostmaster = \"it@office.example\"\n"
                                   "failures_in_a_row = 5\nrcv_wait_minutes = 30\n";
    const std::string file = temp.path() + "/office.toml";
    writeBytes(file, withAlerts);
    ToolResult imported = runTool(temp.path(), {"import", file});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readBytes(folder.configFile()), before);
    GatewaySettings gateway;
    ASSERT_TRUE(Settings::loadGateway(folder, gateway).ok());
    const AlertSettings& settings = gateway.alerts;
    EXPECT_EQ(settings.postmaster, "it@office.example");
    EXPECT_EQ(settings.failuresInARow, 5);
    // hours_without_success was not in the import, so it keeps its default of 24.
    EXPECT_EQ(settings.hoursWithoutSuccess, 24);
    EXPECT_EQ(settings.rcvWaitMinutes, 30);
    struct stat st {};
    ASSERT_EQ(::stat(folder.gatewaySettingsFile().c_str(), &st), 0);
    // Only the permission bits are compared: the gateway settings file is readable and writable by
    // its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string again = runTool(temp.path(), {"export"}).out;
    // The export writes every alert key, including defaults that were never imported
    // (hours_without_success, failed_mail), with strings in single quotes.
    EXPECT_NE(again.find("[alerts]\npostmaster = 'it@office.example'\nfailures_in_a_row = 5\n"
                         "hours_without_success = 24\nrcv_wait_minutes = 30\nfailed_mail = true\n"),
              std::string::npos)
        << again;

    // Faults are reported with their lines, and nothing is written.
    writeBytes(file, exported +
                         "\n[alerts]\npostmaster = \"not an address\"\n"
                         "failures_in_a_row = -1\nfailed_mail = 1\nsms = \"x\"\n");
    // check validates the file and reports all four faults with their keys, plus a count of
    // errors.
    const ToolResult refused = runTool(temp.path(), {"check", file});
    EXPECT_EQ(refused.status, ConfigTool::kFailed);
    for (const char* field :
         {"alerts.postmaster: must be a mail address", "alerts.failures_in_a_row: must be a whole",
          "alerts.failed_mail: must be true or false", "alerts.sms: unknown key"}) {
        EXPECT_NE(refused.err.find(field), std::string::npos) << field << "\n" << refused.err;
    }
    EXPECT_NE(refused.err.find("4 error(s)"), std::string::npos) << refused.err;
    ASSERT_TRUE(Settings::loadGateway(folder, gateway).ok());
    // failuresInARow is still 5 from the earlier import, so the refused check wrote nothing.
    EXPECT_EQ(gateway.alerts.failuresInARow, 5);
}

}  // namespace
