/*
 * Checks ActivityLog, which writes each POP3 or SMTP line to a per-day file under LOGS, keeps a
 * newest-first list of rows for each side and passes every new row to the host window. The fixture
 * creates LOGS in a temporary work folder, fixes a manual clock at 2026-12-05 09:05:03 and records
 * what the window is told. The tests cover the byte format of a line, cutting of long texts, a new
 * file at midnight, list trimming, keeping a file open until reopen, a missing LOGS folder and
 * writes from several threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "engine/log/ActivityLog.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/doubles/ManualClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

class ActivityLogTest : public ::testing::Test {
protected:
    // LOGS is made here because the log does not create it (see the test with the missing folder).
    void SetUp() override { ::mkdir(work.file("LOGS").c_str(), 0777); }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    RecordingHost window;
    // Declared after clock and window, which it refers to, so they are constructed first.
    ActivityLog log{work.folder(), clock, &window};
};

// A line is "HH:MM:SS kind server mailbox text", joined by single spaces even when a field is
// empty, which leaves double spaces, and ends in CR CR LF. The file name is kind-ddMonyyyy.LOG,
// and the SMTP file only appears once something is written to it.
TEST_F(ActivityLogTest, WritesTheLineWithCrCrLfAndEmptyFieldsAsBlanks) {
    log.WritePop3Log("POP3", "", "", "Start downloading");
    log.WritePop3Log("DUN", "epage", "Default", "Connected to internet");
    EXPECT_EQ(readBytes(work.file("LOGS/POP3-05Dec2026.LOG")),
              "09:05:03 POP3   Start downloading\r\r\n"
              "09:05:03 DUN epage Default Connected to internet\r\r\n");
    EXPECT_FALSE(fileExists(work.file("LOGS/SMTP-05Dec2026.LOG")));

    log.WriteSmtpLog("SMTP", "smtp.local:2525", "", "DATA");
    EXPECT_EQ(readBytes(work.file("LOGS/SMTP-05Dec2026.LOG")),
              "09:05:03 SMTP smtp.local:2525  DATA\r\r\n");
}

TEST_F(ActivityLogTest, AReplyWithItsOwnLineEndBreaksTheLineInTwo) {
    // The text's own CR LF is written as CR CR LF like a line end, and the line's own end follows
    // it, which leaves an empty line.
    log.WritePop3Log("POP3", "pop.example.com", "office", "USER command failed. Error--ERR no\r\n");
    EXPECT_EQ(
        readBytes(work.file("LOGS/POP3-05Dec2026.LOG")),
        "09:05:03 POP3 pop.example.com office USER command failed. Error--ERR no\r\r\n\r\r\n");
}

TEST_F(ActivityLogTest, AnOverlongTextIsCutAndSaysSo) {
    // A 64 KiB reply: the text is cut to its first 4096 bytes plus a marker with the full length,
    // and the window row gets the same cut text.
    const std::string reply = "+OK " + std::string(64 * 1024, 'g');
    const std::string text = "STAT command failed. Error-" + reply;
    log.WritePop3Log("POP3", "pop", "box", text);
    const std::string logged =
        text.substr(0, 4096) + "... [cut: " + std::to_string(text.size()) + " bytes in all]";
    EXPECT_EQ(readBytes(work.file("LOGS/POP3-05Dec2026.LOG")),
              "09:05:03 POP3 pop box " + logged + "\r\r\n");
    ASSERT_EQ(window.rows().size(), 1u);
    EXPECT_EQ(window.rows()[0].row.description, logged);
}

TEST_F(ActivityLogTest, StartsANewFileAtLocalMidnight) {
    // Two seconds across the year's end: the file name comes from the local date of each line.
    clock.set(LocalTime{2026, 12, 31, 23, 59, 59});
    log.WriteSmtpLog("SMTP", "s", "", "before");
    clock.advanceSeconds(2);
    log.WriteSmtpLog("SMTP", "s", "", "after");
    EXPECT_EQ(readBytes(work.file("LOGS/SMTP-31Dec2026.LOG")), "23:59:59 SMTP s  before\r\r\n");
    EXPECT_EQ(readBytes(work.file("LOGS/SMTP-01Jan2027.LOG")), "00:00:01 SMTP s  after\r\r\n");
}

// Rows are listed newest first with the time as "dd-mm HH:MM:SS". The window is told once per
// write across both lists, with the list's size after the insert as rowCount.
TEST_F(ActivityLogTest, AddsRowsOnTopAndTellsTheWindow) {
    log.WritePop3Log("POP3", "srv", "me", "first");
    clock.advanceSeconds(1);
    log.WritePop3Log("POP3", "srv", "me", "second");
    log.WriteSmtpLog("SMTP", "smtp", "", "other list");

    auto rows = log.pop3List().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ActivityRow{"05-12 09:05:04", "POP3", "srv", "me", "second", "", 2}));
    EXPECT_EQ(rows[1].description, "first");
    EXPECT_EQ(log.smtpList().size(), 1u);

    ASSERT_EQ(window.rows().size(), 3u);
    EXPECT_EQ(window.rows()[1].list, GatewayHost::ActivityListId::Pop3);
    EXPECT_EQ(window.rows()[1].row, rows[0]);
    EXPECT_EQ(window.rows()[1].rowCount, 2u);
    EXPECT_EQ(window.rows()[2].list, GatewayHost::ActivityListId::Smtp);
}

// At 1250 rows the list drops to the newest 750, so 1250 down to 501 remain; the row before that,
// the 1249th write, still reported 1249.
TEST_F(ActivityLogTest, TrimsTo750NewestRowsWhenTheListReaches1250) {
    for (int i = 1; i <= 1249; ++i) log.WriteSmtpLog("SMTP", "", "", std::to_string(i));
    EXPECT_EQ(log.smtpList().size(), 1249u);
    log.WriteSmtpLog("SMTP", "", "", "1250");
    auto rows = log.smtpList().rows();
    ASSERT_EQ(rows.size(), 750u);
    EXPECT_EQ(rows.front().description, "1250");
    EXPECT_EQ(rows.back().description, "501");
    EXPECT_EQ(window.rows().back().rowCount, 750u);
    EXPECT_EQ(window.rows()[1248].rowCount, 1249u);
}

// Fifty writes open the day's file only once. After the file is renamed, lines still go to the
// renamed file through the open handle until reopen opens the path again.
TEST(ActivityLogFile, StaysOpenForTheDayAndIsOpenedAnewAfterARotation) {
    auto files = std::make_shared<FaultyFileSystem>();
    TempWorkFolder work;
    ::mkdir(work.file("LOGS").c_str(), 0777);
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    ActivityLog log{WorkFolder(work.path(), files), clock};
    for (int i = 0; i < 50; ++i) log.WritePop3Log("POP3", "", "", "step");
    EXPECT_EQ(files->count(FaultyFileSystem::Step::OpenWrite, "POP3-05Dec2026"), 1);

    // Rotated away: lines follow the open file until the files are opened anew.
    const std::string path = work.file("LOGS/POP3-05Dec2026.LOG");
    ASSERT_EQ(::rename(path.c_str(), (path + ".1").c_str()), 0);
    log.WritePop3Log("POP3", "", "", "before reopen");
    log.reopen();
    log.WritePop3Log("POP3", "", "", "after reopen");
    EXPECT_TRUE(readBytes(path + ".1").ends_with("09:05:03 POP3   before reopen\r\r\n"));
    EXPECT_EQ(readBytes(path), "09:05:03 POP3   after reopen\r\r\n");
}

// Without a LOGS folder the file line is dropped, the row still reaches the list, and no LOGS
// folder is created.
TEST_F(ActivityLogTest, DropsTheLineSilentlyWhenTheFileCannotBeOpened) {
    TempWorkFolder noLogs;
    ActivityLog orphan(noLogs.folder(), clock, &window);
    orphan.WritePop3Log("POP3", "", "", "kept in the list only");
    EXPECT_EQ(orphan.pop3List().size(), 1u);
    EXPECT_FALSE(fileExists(noLogs.file("LOGS")));
}

TEST_F(ActivityLogTest, LinesFromSeveralThreadsNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    const std::string text(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) log.WritePop3Log("POP3", std::to_string(t), "", text);
        });
    }
    for (auto& thread : threads) thread.join();

    const std::string stored = readBytes(work.file("LOGS/POP3-05Dec2026.LOG"));
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < stored.size()) {
        std::size_t end = stored.find("\r\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = stored.substr(start, end - start);
        // 9 for "09:05:03 ", 5 for "POP3 ", 2 for the one-digit server and its space, 1 for the
        // empty mailbox's space, then the text; any interleaved write would change a line's length
        // or break the CR CR LF split.
        EXPECT_EQ(line.size(), 9 + 5 + 2 + 1 + text.size()) << line;
        start = end + 3;
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
