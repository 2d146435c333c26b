// HealthRecorder: the health state kept as the workers report, and its alert conditions, on a
// manual clock and a fresh work folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/health/AlertSettings.h"
#include "engine/health/HealthRecorder.h"
#include "engine/health/HealthStateFile.h"
#include "engine/spool/Spool.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

using Event = ActivityDisplay::HealthEvent;

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        Spool(folder).createFolders();
        settings.postmaster = "IT@OFFICE.EXAMPLE";
        settings.failuresInARow = 1;
        ASSERT_TRUE(AlertSettingsFile::save(folder, settings).ok());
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

}  // namespace
