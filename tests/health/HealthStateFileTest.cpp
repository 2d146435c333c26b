// HEALTH.JSN: what every program of the project reads and writes. A file as the gateway writes it
// today must load unchanged and be written back byte for byte; every field must survive a save
// and a load, so that no key is written under one name and read under another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "engine/health/HealthStateFile.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// Every field of every record away from its default; the same state as
// tests/data/health/HEALTH.JSN, which also holds conditions this version cannot name (a mailbox
// without a record, a kind it does not know).
HealthState everyFieldSet() {
    HealthState s;
    MailboxHealth& m = s.mailboxes.emplace_back();
    m.mailbox = {"pop.example.com:995/ssl", "office"};
    m.lastAttempt = 1796000400;
    m.lastSuccess = 1795990000;
    m.consecutiveFailures = 3;
    m.failingSince = 1795995000;
    m.lastError = "PASS command failed. Error--ERR [AUTH] Authentication failed.";
    m.today = "2026-12-13";
    m.downloadedToday = 7;
    m.downloadedTotal = 1234;
    m.tokenExpiry = 1796003600;
    m.needsSignIn = true;
    m.syncFailed = true;
    s.upload = UploadHealth{1796000100,          1200, 4, 2, 1795999000, 1, 1795998000, 1796000300,
                            "Connection refused"};
    using Kind = HealthCondition::Kind;
    s.alerts = {
        {HealthCondition::mailboxFailing(m.mailbox), 1795996000, true,
         "Mailbox pop.example.com:995/ssl/office: 3 failed sessions in a row", true, 1796001200},
        {HealthCondition::of(Kind::SpoolWaiting), 1795999500, false,
         "Spool: 2 messages waiting in RCV, the oldest for 61 minutes", false, 1796000900},
        {HealthCondition::of(Kind::SpoolFailed), 1795998100, true,
         "Spool: 1 message filed under FAILED, the newest 2026-12-13 09:00:00", true, 1796000950},
        {HealthCondition::of(Kind::SmtpUnreachable), 1796000300, true,
         "Spool: the SMTP server cannot be reached: Connection refused", false, 0},
        {HealthCondition{Kind::Unrecognised, {}, "mailbox-failing:pop.gone.example/old"},
         1795990500, true, "Mailbox pop.gone.example/old: needs sign-in", true, 1796001000},
        {HealthCondition{Kind::Unrecognised, {}, "disk-full"}, 1795999900, false,
         "Work folder: the disk is full", false, 0},
    };
    s.lastRuns = {{1796000000, 1796000400, 7, 5, 1, false},
                  {1795996400, 1795996500, 2, 2, 0, true}};
    return s;
}

std::string todaysFile() {
    std::ifstream in(VQ_TEST_DATA_DIR "/health/HEALTH.JSN", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(HealthStateFile, TodaysFileLoadsUnchangedAndIsWrittenBackByteForByte) {
    const std::string bytes = todaysFile();
    ASSERT_FALSE(bytes.empty());
    HealthState read;
    std::string why;
    ASSERT_TRUE(HealthStateFile::fromJson(bytes, read, why)) << why;
    EXPECT_EQ(read, everyFieldSet());
    EXPECT_EQ(HealthStateFile::toJson(read), bytes);
}

TEST(HealthStateFile, EveryFieldSurvivesSaveAndLoad) {
    TempWorkFolder temp;
    const WorkFolder folder(temp.path());
    const HealthState saved = everyFieldSet();
    ASSERT_TRUE(HealthStateFile::save(folder, saved).ok());
    HealthState loaded;
    ASSERT_TRUE(HealthStateFile::load(folder, loaded).ok());
    EXPECT_EQ(loaded, saved);
    struct stat st {};
    ASSERT_EQ(::stat(folder.healthFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HealthStateFile, MissingKeysKeepTheirDefaultsAndAWrongTypeIsADamagedFile) {
    HealthState read;
    std::string why;
    ASSERT_TRUE(HealthStateFile::fromJson(
        R"({"format": 1, "mailboxes": [{"server": "s", "mailbox": "m"}], "upload": {},
            "alerts": [], "last_runs": [{}]})",
        read, why))
        << why;
    HealthState expected;
    expected.mailboxes.emplace_back().mailbox = {"s", "m"};
    expected.lastRuns.emplace_back();
    EXPECT_EQ(read, expected);

    for (const char* damaged :
         {R"({"format": 1, "mailboxes": [{"last_attempt": "yesterday"}], "upload": {},
              "alerts": [], "last_runs": []})",
          R"({"format": 2, "mailboxes": [], "upload": {}, "alerts": [], "last_runs": []})",
          R"({"format": 1, "mailboxes": []})", "[1]", "{"}) {
        EXPECT_FALSE(HealthStateFile::fromJson(damaged, read, why)) << damaged;
        EXPECT_EQ(read, HealthState{});
    }
}

// A condition's text names its mailbox as "SERVER/NAME", which two mailboxes can share (a server
// text ends in "/ssl", a user name begins with "ssl/"): each alert still gets a mailbox of its
// own back.
TEST(HealthStateFile, ConditionsFindTheirMailboxesAgainEachOnce) {
    using Kind = HealthCondition::Kind;
    const MailboxKey plain{"pop.example.com", "ssl/x"};
    const MailboxKey tls{"pop.example.com/ssl", "x"};
    ASSERT_EQ(plain.text(), tls.text());
    HealthState saved;
    saved.mailboxes.emplace_back().mailbox = plain;
    saved.mailboxes.emplace_back().mailbox = tls;
    saved.alerts.push_back({HealthCondition::mailboxFailing(plain), 1, true, "plain"});
    saved.alerts.push_back({HealthCondition::mailboxFailing(tls), 2, true, "tls"});
    saved.alerts.push_back({HealthCondition::of(Kind::SmtpUnreachable), 3, true, "smtp"});
    HealthState read;
    std::string why;
    ASSERT_TRUE(HealthStateFile::fromJson(HealthStateFile::toJson(saved), read, why)) << why;
    EXPECT_EQ(read, saved);

    const std::vector<MailboxKey> known{plain};
    const struct {
        const char* text;
        HealthCondition condition;
    } cases[] = {
        {"spool-waiting", HealthCondition::of(Kind::SpoolWaiting)},
        {"spool-failed", HealthCondition::of(Kind::SpoolFailed)},
        {"smtp-unreachable", HealthCondition::of(Kind::SmtpUnreachable)},
        {"mailbox-failing:pop.example.com/ssl/x", HealthCondition::mailboxFailing(plain)},
        {"mailbox-failing:pop.example.com/y",
         {Kind::Unrecognised, {}, "mailbox-failing:pop.example.com/y"}},
        {"spool-full", {Kind::Unrecognised, {}, "spool-full"}},
        {"", {Kind::Unrecognised, {}, ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HealthCondition::read(c.text, known), c.condition) << c.text;
        EXPECT_EQ(c.condition.text(), c.text);
    }
}

}  // namespace
