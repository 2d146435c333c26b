// HealthRecorder: the health state kept as the workers report, and its alert conditions, on a
// manual clock and a fresh work folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/config/Settings.h"
#include "engine/health/EpochTime.h"
#include "engine/health/HealthEvaluation.h"
#include "engine/health/HealthRecorder.h"
#include "engine/health/HealthStateFile.h"
#include "engine/spool/Spool.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/doubles/ScriptedServer.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

using Event = ActivityDisplay::HealthEvent;
using Server = ScriptedServer;

// The office SMTP server taking one mail; with `stall`, it first keeps silent after the
// connection until the test releases it.
std::vector<Server::Step> officeServer(bool stall) {
    std::vector<Server::Step> script;
    if (stall) script.push_back(Server::Hold());
    for (Server::Step step :
         {Server::Send("220 office.example ESMTP\r\n"), Server::ReadLine(),  // EHLO
          Server::Send("250 office.example\r\n"), Server::ReadLine(),        // MAIL FROM
          Server::Send("250 OK\r\n"), Server::ReadLine(),                    // RCPT TO
          Server::Send("250 OK\r\n"), Server::ReadLine(),                    // DATA
          Server::Send("354 go on\r\n"), Server::ReadUntil("\r\n.\r\n"),
          Server::Send("250 queued\r\n"), Server::ReadLine(),  // QUIT
          Server::Send("221 bye\r\n"), Server::Close()}) {
        script.push_back(step);
    }
    return script;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        Spool(folder).createFolders();
        settings.postmaster = "IT@OFFICE.EXAMPLE";
        settings.failuresInARow = 1;
        Settings stored;
        stored.gateway.alerts = settings;
        ASSERT_TRUE(stored.save(folder).ok());
    }

    static MailboxSessionResult session(const MailboxKey& mailbox, bool failed) {
        MailboxSessionResult result;
        result.mailbox = mailbox;
        result.failed = failed;
        if (failed) result.reason = "PASS command failed. Error--ERR [AUTH] Authentication failed.";
        return result;
    }
    HealthState recorded() const {
        HealthState read;
        EXPECT_TRUE(HealthStateFile::load(folder, read).ok());
        return read;
    }
    std::size_t notes(Event event) const {
        const auto all = host.healthNotes();
        return std::count_if(all.begin(), all.end(),
                             [&](const auto& n) { return n.event == event; });
    }

    TempWorkFolder temp;
    WorkFolder folder{temp.path()};
    ManualClock clock{LocalTime{2026, 12, 13, 9, 0, 0}};
    RecordingHost host;
    HealthRecorder recorder{folder, clock, host};
    AlertSettings settings;
    AlertRoute nowhere;  // no SMTP server: nothing is mailed
    const MailboxKey alice{"pop.example.com:995/ssl", "alice"};
};

// Two mailboxes whose "SERVER/NAME" is the same text (a server text ends in "/ssl", a user name
// begins with "ssl/") are two mailboxes: each has its alert, and each is forgotten on its own.
TEST_F(Recorder, MailboxesWhoseTextsCoincideAreJudgedAndForgottenApart) {
    const MailboxKey plain{"pop.example.com", "ssl/x"};
    const MailboxKey tls{"pop.example.com/ssl", "x"};
    recorder.mailboxSession(session(plain, true), nowhere);
    recorder.mailboxSession(session(tls, true), nowhere);
    EXPECT_EQ(notes(Event::Raised), 2u);
    EXPECT_EQ(recorded().alerts.size(), 2u);

    recorder.roundEnded(false, nowhere, {tls});
    const HealthState after = recorded();
    ASSERT_EQ(after.mailboxes.size(), 1u);
    EXPECT_EQ(after.mailboxes[0].mailbox, tls);
    ASSERT_EQ(after.alerts.size(), 1u);
    EXPECT_EQ(after.alerts[0].condition, HealthCondition::mailboxFailing(tls));
    EXPECT_EQ(notes(Event::Cleared), 1u);
}

// An SMTP server that stalls while one worker sends an alert holds up that worker only: the other
// worker's calls go on, record what they bring and return meanwhile, without sending the mail a
// second time. The alert is recorded as told once its mail went.
TEST_F(Recorder, AStalledAlertMailHoldsUpOnlyTheWorkerThatSendsIt) {
    Server smtp(officeServer(true));
    const AlertRoute office{"127.0.0.1", smtp.Port(), nullptr};
    std::atomic<bool> pop3Returned = false;
    std::thread pop3([&] {
        recorder.mailboxSession(session(alice, true), office);
        pop3Returned = true;
    });
    ASSERT_TRUE(smtp.WaitUntilHeld());

    UploadPassResult pass;
    pass.found = pass.delivered = 2;
    recorder.uploadPass(pass, office);
    recorder.mailboxSession(session(alice, true), office);
    EXPECT_FALSE(pop3Returned);
    HealthState meanwhile = recorded();
    EXPECT_EQ(meanwhile.upload.deliveredTotal, 2);
    EXPECT_EQ(meanwhile.mailboxes.at(0).consecutiveFailures, 2);
    ASSERT_EQ(meanwhile.alerts.size(), 1u);
    EXPECT_FALSE(meanwhile.alerts[0].told);

    smtp.Release();
    pop3.join();
    const std::string transcript = smtp.Transcript();
    EXPECT_EQ(count(transcript, "RCPT TO:<IT@OFFICE.EXAMPLE>"), 1u);
    EXPECT_EQ(count(transcript,
                    "Subject: VelquorinMail alert: Mailbox pop.example.com:995/ssl/alice: "
                    "1 failed session in a row"),
              1u)
        << transcript;
    ASSERT_EQ(recorded().alerts.size(), 1u);
    EXPECT_TRUE(recorded().alerts[0].told);
    EXPECT_EQ(notes(Event::Raised), 1u);
    EXPECT_EQ(notes(Event::Problem), 0u);
}

// The condition ends while its alert mail is held up: the alert is not dropped as never told, and
// its "recovered" mail follows at the next call once the alert went.
TEST_F(Recorder, AConditionThatEndsWhileItsAlertIsSentGetsItsRecoveredMailAfterwards) {
    {
        Server smtp(officeServer(true));
        const AlertRoute office{"127.0.0.1", smtp.Port(), nullptr};
        std::thread pop3([&] { recorder.mailboxSession(session(alice, true), office); });
        ASSERT_TRUE(smtp.WaitUntilHeld());
        recorder.mailboxSession(session(alice, false), office);
        ASSERT_EQ(recorded().alerts.size(), 1u);
        EXPECT_TRUE(recorded().alerts[0].cleared);
        EXPECT_EQ(notes(Event::Cleared), 1u);
        smtp.Release();
        pop3.join();
        ASSERT_EQ(recorded().alerts.size(), 1u);
        EXPECT_TRUE(recorded().alerts[0].told);
    }
    Server smtp(officeServer(false));
    recorder.uploadPass({}, AlertRoute{"127.0.0.1", smtp.Port(), nullptr});
    EXPECT_EQ(count(smtp.Transcript(), "Subject: VelquorinMail recovered: Mailbox "), 1u);
    EXPECT_TRUE(recorded().alerts.empty());
}

// A session whose queue files could not be made durable is CRITICAL at once, whatever the number
// of failures the settings allow: the spool's disk may be losing writes. The flag is the last
// session's: a later failure of another kind is judged as such, a success clears it.
TEST_F(Recorder, ASessionWhoseSpoolCouldNotSyncIsCriticalAtOnce) {
    settings.failuresInARow = 3;
    Settings stored;
    stored.gateway.alerts = settings;
    ASSERT_TRUE(stored.save(folder).ok());
    auto judged = [&] {
        return evaluateHealth(recorded(), settings, EpochTime::seconds(clock.now()))
            .mailboxes.at(0);
    };

    MailboxSessionResult lost = session(alice, true);
    lost.reason = "download error (see the POP3 log)";
    lost.syncFailed = true;
    recorder.mailboxSession(lost, nowhere);
    EXPECT_EQ(judged().level, HealthLevel::Critical);
    EXPECT_EQ(judged().reason,
              "the spool's disk lost writes; messages are kept on the server: download error "
              "(see the POP3 log)");
    EXPECT_EQ(notes(Event::Raised), 1u);

    recorder.mailboxSession(session(alice, true), nowhere);
    EXPECT_EQ(judged().level, HealthLevel::Warning);
    recorder.mailboxSession(session(alice, false), nowhere);
    EXPECT_EQ(judged().level, HealthLevel::Ok);
    EXPECT_EQ(notes(Event::Cleared), 1u);
}

}  // namespace
