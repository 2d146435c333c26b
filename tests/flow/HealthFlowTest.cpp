// The health state and its alerts against the real servers: sessions and passes run through the
// gateway's workers with a HealthRecorder on a manual clock; alert mails arrive at the recording
// SMTP receiver, which is also the office server the upload delivers to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

#include "engine/config/AlertSettings.h"
#include "engine/control/DownloadRound.h"
#include "engine/control/GatewayState.h"
#include "engine/control/MailGatewayWorkers.h"
#include "engine/health/EpochTime.h"
#include "engine/health/HealthEvaluation.h"
#include "engine/health/HealthRecorder.h"
#include "engine/health/HealthStateFile.h"
#include "engine/log/ActivityLog.h"
#include "engine/spool/Spool.h"
#include "platform/SystemClock.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"
#include "testing/peers/LoopbackPorts.h"
#include "tests/flow/FlowHarness.h"

namespace {

using Event = ActivityDisplay::HealthEvent;

// One gateway's workers with the health recorder, on a fresh work folder and a manual clock that
// starts at the real time (the spool's file times are real).
class HealthFlow : public ::testing::Test {
protected:
    // Mailbox 0 reads Dovecot's plain POP3 port and delivers to the shared recorder. The alert
    // thresholds are 3 failures in a row, 24 hours without success and 60 minutes of waiting in
    // RCV. The recorder is cleared so that alertSubjects sees only this test's mail.
    void SetUp() override {
        Spool(folder).createFolders();
        user = FreshPopUser();
        // The postmaster address includes the fresh user's name, so alerts from other tests sent
        // to the shared recorder never match it.
        postmaster = "POSTMASTER-" + user + "@LAN.EXAMPLE";
        auto config = std::make_shared<ConfigRecord>();
        MailboxEntry& m = config->mailboxes[0];
        m.enabled = 1;
        m.server.assign("localhost:" + std::to_string(Servers().dovecot.Pop3Port()));
        m.mailbox.assign(user);
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        state->setConfig(config);
        useSmtpPort(Servers().recorder.Port());
        state->running = 1;
        settings.postmaster = postmaster;
        settings.failuresInARow = 3;
        settings.hoursWithoutSuccess = 24;
        settings.rcvWaitMinutes = 60;
        saveSettings();
        Servers().recorder.Clear();
    }

    void useSmtpPort(uint16_t port) {
        state->setSmtpAddress(SmtpServerAddress::parse("127.0.0.1:" + std::to_string(port)));
    }
    // report() evaluates with the settings member, while the workers read the file written here.
    // After changing settings, call this again, or the two will disagree.
    void saveSettings() {
        GatewaySettings gateway;
        gateway.alerts = settings;
        ASSERT_TRUE(::saveSettings(folder, *state->config(), {}, gateway).ok());
    }
    // The shared configuration is copied and replaced as a whole rather than edited in place.
    // setRecipient below does the same.
    void setPassword(const char* password) {
        auto config = std::make_shared<ConfigRecord>(*state->config());
        config->mailboxes[0].password.assign(password);
        state->setConfig(config);
    }
    void setRecipient(const char* recipient) {
        auto config = std::make_shared<ConfigRecord>(*state->config());
        config->mailboxes[0].recipient.assign(recipient);
        state->setConfig(config);
    }

    // A failed load marks the test as failed but still returns a default-constructed state.
    HealthState recorded() const {
        HealthState read;
        EXPECT_TRUE(HealthStateFile::load(folder, read).ok());
        return read;
    }
    // The evaluation uses the manual clock's current time. Advancing the clock can therefore
    // change the level without any session running.
    HealthReport report() const {
        return evaluateHealth(recorded(), settings, EpochTime::seconds(clock.now()));
    }
    // Unknown stands in for a state that has no mailbox entry yet.
    HealthLevel mailboxLevel() const {
        HealthReport r = report();
        return r.mailboxes.empty() ? HealthLevel::Unknown : r.mailboxes[0].level;
    }
    // The alert mails that reached the postmaster so far, by subject.
    std::vector<std::string> alertSubjects() const {
        // Only mail addressed to the postmaster counts. The subject is the text between "Subject:
        // " (9 characters, hence at + 9) and the next CRLF.
        std::vector<std::string> subjects;
        for (const ReceivedMessage& m : Servers().recorder.Messages()) {
            if (std::find(m.recipients.begin(), m.recipients.end(), postmaster) ==
                m.recipients.end()) {
                continue;
            }
            const std::size_t at = m.data.find("Subject: ");
            subjects.push_back(m.data.substr(at + 9, m.data.find("\r\n", at) - at - 9));
        }
        return subjects;
    }
    std::size_t healthNotes(Event event) const {
        const auto notes = host.healthNotes();
        return std::count_if(notes.begin(), notes.end(),
                             [&](const auto& n) { return n.event == event; });
    }

    TempWorkFolder temp;
    // The folder performs its file operations through this double, so a test can make a chosen
    // step fail and later heal it.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    WorkFolder folder{temp.path(), files};
    // The manual clock starts at real time because the spool's files carry real times, and the
    // waiting ages are computed against them.
    ManualClock clock{SystemClock().now()};
    RecordingHost host;
    ActivityLog log{folder, clock, &host};
    std::shared_ptr<GatewayState> state = std::make_shared<GatewayState>(folder);
    std::shared_ptr<HealthRecorder> health = std::make_shared<HealthRecorder>(folder, clock, host);
    MailGatewayWorkers workers{state, host, log, {}, health};
    AlertSettings settings;
    std::string user;
    std::string postmaster;
};

// With failuresInARow at 3, the first two failing sessions leave the mailbox at Warning and send
// no mail, and the third makes it Critical. Further failing sessions, even an hour later, must not
// mail the alert again.
TEST_F(HealthFlow, WrongPasswordGoesWarningThenCriticalWithOneAlertAndOneRecoveredMail) {
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
    setPassword("wrong");
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Warning);
    EXPECT_EQ(recorded().mailboxes[0].lastError,
              "PASS command failed. Error--ERR [AUTH] Authentication failed.");
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Warning);
    EXPECT_TRUE(alertSubjects().empty());

    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Critical);
    EXPECT_EQ(report().mailboxes[0].reason,
              "3 failed sessions in a row: PASS command failed. Error--ERR [AUTH] Authentication "
              "failed.");
    workers.downloadMailbox(0);  // still failing: no second mail
    // A later session under the same unchanged condition still must not send a second alert.
    clock.advanceSeconds(3600);
    workers.downloadMailbox(0);
    ASSERT_EQ(alertSubjects().size(), 1u);
    EXPECT_EQ(alertSubjects()[0].rfind("VelquorinMail alert: Mailbox localhost:", 0), 0u)
        << alertSubjects()[0];
    EXPECT_EQ(healthNotes(Event::Raised), 1u);

    // The first good session resets the failure count, records the one waiting message and clears
    // the alert. Exactly one "recovered" mail follows, along with one Cleared note.
    setPassword("pw");
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Ok);
    const HealthState after = recorded();
    EXPECT_EQ(after.mailboxes[0].consecutiveFailures, 0);
    EXPECT_EQ(after.mailboxes[0].downloadedTotal, 1);
    EXPECT_TRUE(after.alerts.empty());
    ASSERT_EQ(alertSubjects().size(), 2u);
    EXPECT_EQ(alertSubjects()[1].rfind("VelquorinMail recovered: Mailbox", 0), 0u);
    EXPECT_EQ(healthNotes(Event::Cleared), 1u);
}

// The office server refuses the postmaster's address: the alert is reported once to the host,
// stays due, and is tried again only after the retry delay.
TEST_F(HealthFlow, ARefusedPostmasterIsReportedAndRetriedWithoutAStorm) {
    // With failuresInARow at 1, the first failing session already raises the alert. The recorder
    // refuses the postmaster address, so delivering the alert fails.
    settings.postmaster = kRefusedRecipient;
    settings.failuresInARow = 1;
    saveSettings();
    setPassword("wrong");
    // Four failing sessions within the retry delay produce only one Problem note. The alert stays
    // in the state with told false.
    for (int session = 0; session < 4; ++session) workers.downloadMailbox(0);
    EXPECT_EQ(healthNotes(Event::Problem), 1u);
    const std::vector<RecordingHost::HealthNote> notes = host.healthNotes();
    EXPECT_NE(notes.back().text.find("RCPT TO: 550"), std::string::npos) << notes.back().text;
    ASSERT_EQ(recorded().alerts.size(), 1u);
    EXPECT_FALSE(recorded().alerts[0].told);

    // The extra second puts the clock strictly past the retry delay. Two more sessions then make
    // exactly one new attempt.
    clock.advanceSeconds(HealthRecorder::kRetrySeconds + 1);
    workers.downloadMailbox(0);
    workers.downloadMailbox(0);
    EXPECT_EQ(healthNotes(Event::Problem), 2u);
}

// Both workers call at once, again and again, as the condition begins and as it ends: it still
// gives one alert mail and one "recovered" mail.
TEST_F(HealthFlow, TwoWorkersAtOnceMailEachConditionOnce) {
    // The recorder is called directly from two threads, 20 times each, with the same failing and
    // then succeeding session. Each condition must produce exactly one mail despite the races.
    settings.failuresInARow = 1;
    saveSettings();
    const AlertRoute office{"127.0.0.1", Servers().recorder.Port(), nullptr};
    MailboxSessionResult session;
    // The subject's mailbox part is built from this server and user, hence the prefix "Mailbox
    // pop.example.com/".
    session.mailbox = {"pop.example.com", user};
    auto bothWorkers = [&] {
        std::thread pop3([&] {
            for (int call = 0; call < 20; ++call) health->mailboxSession(session, office);
        });
        std::thread smtp([&] {
            for (int call = 0; call < 20; ++call) health->uploadPass({}, office);
        });
        pop3.join();
        smtp.join();
    };
    session.failed = true;
    session.reason = "PASS command failed. Error--ERR [AUTH] Authentication failed.";
    bothWorkers();
    ASSERT_EQ(alertSubjects().size(), 1u);
    EXPECT_EQ(alertSubjects()[0].rfind("VelquorinMail alert: Mailbox pop.example.com/", 0), 0u);

    session.failed = false;
    session.reason.clear();
    bothWorkers();
    const std::vector<std::string> subjects = alertSubjects();
    ASSERT_EQ(subjects.size(), 2u);
    EXPECT_EQ(subjects[1].rfind("VelquorinMail recovered: Mailbox pop.example.com/", 0), 0u);
    EXPECT_TRUE(recorded().alerts.empty());
    EXPECT_EQ(healthNotes(Event::Problem), 0u);
}

// The spool's file system cannot sync before QUIT: the message stays on the server and the
// mailbox is CRITICAL at the first such session, with its alert; a good session ends it.
TEST_F(HealthFlow, ASpoolThatCannotSyncIsCriticalAtOnceAndKeepsTheMailOnTheServer) {
    // Syncing RCV fails with EIO. Although failuresInARow is 3, this one session makes the mailbox
    // Critical. The message is deleted after download only once it is safely stored, so it stays
    // on the server.
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
    auto config = std::make_shared<ConfigRecord>(*state->config());
    config->mailboxes[0].deleteAfterDownload = 1;
    state->setConfig(config);
    files->fail(FaultyFileSystem::Step::SyncFileSystem, "/RCV", EIO);
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Critical);
    EXPECT_EQ(report().mailboxes[0].reason.rfind("the spool's disk lost writes; messages are kept "
                                                 "on the server",
                                                 0),
              0u)
        << report().mailboxes[0].reason;
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 1);
    ASSERT_EQ(alertSubjects().size(), 1u);

    // Once healed, the next session stores the message and deletes it from the server (count 0),
    // and the recovery brings the second mail.
    files->heal();
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Ok);
    EXPECT_EQ(Servers().dovecot.MessageCount(user), 0);
    EXPECT_EQ(alertSubjects().size(), 2u);
}

// The successful session sets the starting point. After 23 × 3600 = 82800 s the mailbox is still
// Ok. After another 3600 s, 86400 s equals the 24 hours setting, and the mailbox becomes Critical
// without any new session.
TEST_F(HealthFlow, HoursWithoutSuccessMakeAMailboxCritical) {
    workers.downloadMailbox(0);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Ok);
    clock.advanceSeconds(23 * 3600);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Ok);
    clock.advanceSeconds(3600);
    EXPECT_EQ(mailboxLevel(), HealthLevel::Critical);
    EXPECT_EQ(report().mailboxes[0].reason.rfind("no successful session for 24 hours", 0), 0u);
}

// The refused recipient sends the message to FAILED. The first pass records it as one failure,
// with one in the total, and the spool goes to Warning. By the second pass exactly one alert mail
// names it.
TEST_F(HealthFlow, RefusedMessageRaisesTheFailedAlertOnce) {
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
    setRecipient(kRefusedRecipient);
    workers.downloadMailbox(0);
    workers.uploadSpool();
    HealthState after = recorded();
    EXPECT_EQ(after.upload.failed, 1);
    EXPECT_EQ(after.upload.failedTotal, 1);
    EXPECT_EQ(report().spool.level, HealthLevel::Warning);
    workers.uploadSpool();
    ASSERT_EQ(alertSubjects().size(), 1u);
    EXPECT_EQ(
        alertSubjects()[0].rfind("VelquorinMail alert: Spool: 1 message filed under FAILED", 0), 0u)
        << alertSubjects()[0];
}

TEST_F(HealthFlow, StuckMessageAgesIntoCriticalAndSmtpDownGivesNoMailStorm) {
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
    // Nothing listens on this port, so each upload ends with "Connection refused" and the message
    // keeps waiting.
    const uint16_t closed = PickFreeLoopbackPort();
    useSmtpPort(closed);
    workers.downloadMailbox(0);
    workers.uploadSpool();
    EXPECT_EQ(recorded().upload.waiting, 1);
    EXPECT_EQ(recorded().upload.lastError, "Connection refused");
    EXPECT_EQ(report().spool.level, HealthLevel::Warning);
    // After 30 minutes the message is still under the 60-minute limit. Another 31 minutes makes
    // 61, which passes it.
    clock.advanceSeconds(30 * 60);
    workers.uploadSpool();
    EXPECT_EQ(report().spool.level, HealthLevel::Warning);
    clock.advanceSeconds(31 * 60);  // the file may be a second younger than the clock's start
    for (int pass = 0; pass < 5; ++pass) workers.uploadSpool();
    EXPECT_EQ(report().spool.level, HealthLevel::Critical);
    // The server is down: the host heard of it once, nothing was mailed, the alert still waits.
    EXPECT_EQ(healthNotes(Event::Raised), 2u);  // smtp-unreachable, spool-waiting
    const HealthState down = recorded();
    ASSERT_EQ(down.alerts.size(), 2u);
    EXPECT_EQ(std::count_if(down.alerts.begin(), down.alerts.end(),
                            [](const ActiveAlert& a) { return !a.told; }),
              1);

    // The server is back: the message goes, the waiting alert is over before it was mailed, and
    // the server's outage gets its one "recovered" mail.
    useSmtpPort(Servers().recorder.Port());
    workers.uploadSpool();
    EXPECT_EQ(report().spool.level, HealthLevel::Ok);
    EXPECT_TRUE(recorded().alerts.empty());
    std::vector<std::string> subjects = alertSubjects();
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(
        subjects[0].rfind("VelquorinMail recovered: Spool: the SMTP server cannot be reached", 0),
        0u)
        << subjects[0];
}

TEST_F(HealthFlow, ARoundIsRecordedAndAMailboxNoLongerReadIsForgotten) {
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: a@b.example\n")));
    ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, Message("From: c@d.example\n")));
    // The callback answers false on each call. The upload pass that follows is counted into the
    // same last run, so that run shows two downloaded and two delivered.
    downloadEveryActiveMailbox(workers, *state->config(), [] { return false; });
    workers.uploadSpool();
    HealthState after = recorded();
    ASSERT_EQ(after.lastRuns.size(), 1u);
    EXPECT_TRUE(after.lastRuns[0].ok);
    EXPECT_EQ(after.lastRuns[0].downloaded, 2);
    EXPECT_EQ(after.lastRuns[0].delivered, 2);
    EXPECT_EQ(after.mailboxes.at(0).downloadedToday, 2);
    EXPECT_EQ(after.upload.deliveredTotal, 2);

    // Once the mailbox is disabled, the next round drops its entry from the state, while the list
    // of runs grows to two.
    auto config = std::make_shared<ConfigRecord>(*state->config());
    config->mailboxes[0].enabled = 0;
    state->setConfig(config);
    downloadEveryActiveMailbox(workers, *state->config(), [] { return false; });
    after = recorded();
    EXPECT_TRUE(after.mailboxes.empty());
    EXPECT_EQ(after.lastRuns.size(), 2u);
}

TEST_F(HealthFlow, DamagedStateFileIsRebuiltAndReported) {
    // The JSON is cut off inside the mailbox list, so loading it must report corruption.
    writeBytes(folder.healthFile(), "{ \"format\": 1, \"mailboxes\": [ {");
    HealthState read;
    EXPECT_TRUE(HealthStateFile::load(folder, read).isCorruption());
    // A session rebuilds the state from scratch, with one mailbox and no failures, and reports the
    // damage as one Problem note.
    workers.downloadMailbox(0);
    const HealthState rebuilt = recorded();
    ASSERT_EQ(rebuilt.mailboxes.size(), 1u);
    EXPECT_EQ(rebuilt.mailboxes[0].consecutiveFailures, 0);
    EXPECT_EQ(healthNotes(Event::Problem), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(folder.healthFile().c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits. The rebuilt file must be readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Damaged settings are told once, not at every pass; the defaults apply meanwhile.
    writeBytes(folder.gatewaySettingsFile(), "postmaster =");
    // Three passes over the damaged settings add only one Problem note.
    for (int pass = 0; pass < 3; ++pass) workers.uploadSpool();
    EXPECT_EQ(healthNotes(Event::Problem), 2u);
    EXPECT_NE(host.healthNotes().back().text.find("Alert settings unreadable"), std::string::npos);
}

}  // namespace
