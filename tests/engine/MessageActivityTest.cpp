// The steps a session logs for one message: rows that carry its queue pair (those logged before
// the pair existed are given it), and the places of its lines in the daily log, for the road
// journal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/ActivityLog.h"
#include "engine/log/MessageActivity.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/doubles/ManualClock.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

using ListId = ActivityDisplay::ActivityListId;

// What the log tells its display about rows and pairs.
class PairDisplay final : public ActivityDisplay {
public:
    struct Paired {
        ListId list;
        std::vector<std::uint64_t> rows;
        std::string pair;
        bool operator==(const Paired&) const = default;
    };

    void setStatusText(StatusLine, std::string_view) override {}
    void setTooltip(std::string_view) override {}
    void activityRowAdded(ListId, const ActivityRow& row, std::size_t) override {
        added.push_back(row);
    }
    void activityRowsPaired(ListId list, const std::vector<std::uint64_t>& rows,
                            const std::string& pair) override {
        paired.push_back({list, rows, pair});
    }

    std::vector<ActivityRow> added;
    std::vector<Paired> paired;
};

// Keeps the "logged" records; the other records are no concern here.
class LoggedRecords final : public RoadRecorder {
public:
    void queued(const RoadQueued&) override {}
    void delivered(const RoadDelivery&) override {}
    void requeued(const std::string&, const std::string&) override {}
    void logged(const RoadLogged& entry) override { records.push_back(entry); }

    std::vector<RoadLogged> records;
};

class MessageActivityTest : public ::testing::Test {
protected:
    void SetUp() override { ::mkdir(work.file("LOGS").c_str(), 0700); }

    // The bytes a span names in its file.
    std::string bytesOf(const LogSpan& span) const {
        return readBytes(work.file("LOGS/" + span.file)).substr(span.offset, span.length);
    }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    PairDisplay display;
    ActivityLog log{work.folder(), clock, &display};
    LoggedRecords road;
};

TEST_F(MessageActivityTest, TheRowsOfADownloadCarryItsPairFromTheFirstOneOnceItIsQueued) {
    log.WritePop3Log("POP3", "pop", "box", "Login successfull");
    MessageActivity download(log, MessageActivity::Step::Download, "pop", "box");
    download.write("Message From A@EXAMPLE.ORG of 20 bytes");
    log.WritePop3Log("DUN", "entry", "user", "a line of no message meanwhile");
    download.write("Message Body downloaded");
    download.setPair("0-7");
    download.write("Saved /w/RCV/0-7.rcv with 1 Recipients from distribution list");
    log.WritePop3Log("POP3", "pop", "box", "Logout from mailbox");

    struct Expected {
        const char* text;
        const char* pair;
    };
    const Expected expected[] = {
        {"Logout from mailbox", ""},
        {"Saved /w/RCV/0-7.rcv with 1 Recipients from distribution list", "0-7"},
        {"Message Body downloaded", "0-7"},
        {"a line of no message meanwhile", ""},
        {"Message From A@EXAMPLE.ORG of 20 bytes", "0-7"},
        {"Login successfull", ""},
    };
    const std::vector<ActivityRow> rows = log.pop3List().rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].description, expected[i].text);
        EXPECT_EQ(rows[i].pair, expected[i].pair) << expected[i].text;
        EXPECT_EQ(rows[i].number, rows.size() - i);
    }
    // The display got the rows of the pair it could not know when they were added, once, and
    // the later row with its pair.
    EXPECT_EQ(display.paired, (std::vector<PairDisplay::Paired>{
                                  {ListId::Pop3, {rows[4].number, rows[2].number}, "0-7"}}));
    EXPECT_EQ(display.added[4].pair, "0-7");
    EXPECT_EQ(display.added[1].pair, "");
    EXPECT_TRUE(log.smtpList().rows().empty());
    EXPECT_EQ(download.pair(), "0-7");
}

TEST_F(MessageActivityTest, TellsTheJournalWhereItsLinesAreInTheDailyLog) {
    writeBytes(work.file("LOGS/POP3-05Dec2026.LOG"), "09:00:00 POP3   earlier\r\r\n");
    MessageActivity download(log, MessageActivity::Step::Download, "pop", "box");
    download.write("Message From A@EXAMPLE.ORG of 20 bytes");
    log.WritePop3Log("DUN", "entry", "user", "between");
    download.write("a reply with a line end of its own\r\n");  // stored as two lines
    download.setPair("0-7");
    download.write("Saved it");
    download.recordLines(&road);

    ASSERT_EQ(road.records.size(), 1u);
    const RoadLogged& logged = road.records[0];
    EXPECT_EQ(logged.pair, "0-7");
    EXPECT_EQ(logged.step, RoadLogged::Step::Download);
    // Adjoining lines make one span; the line between parts them.
    ASSERT_EQ(logged.lines.size(), 2u);
    EXPECT_EQ(logged.lines[0].file, "POP3-05Dec2026.LOG");
    EXPECT_EQ(logged.lines[0].offset, 26u);
    EXPECT_EQ(bytesOf(logged.lines[0]),
              "09:05:03 POP3 pop box Message From A@EXAMPLE.ORG of 20 bytes\r\r\n");
    EXPECT_EQ(bytesOf(logged.lines[1]),
              "09:05:03 POP3 pop box a reply with a line end of its own\r\r\n\r\r\n"
              "09:05:03 POP3 pop box Saved it\r\r\n");

    // A delivery: known by its pair from the start, on the SMTP side, across midnight.
    clock.set(LocalTime{2026, 12, 5, 23, 59, 59});
    MessageActivity delivery(log, MessageActivity::Step::Delivery, "127.0.0.1:25", "", "0-7");
    delivery.write("File 0-7 found");
    clock.advanceSeconds(2);
    delivery.write("Closed connection");
    delivery.recordLines(&road);
    ASSERT_EQ(road.records.size(), 2u);
    EXPECT_EQ(road.records[1].step, RoadLogged::Step::Delivery);
    ASSERT_EQ(road.records[1].lines.size(), 2u);
    EXPECT_EQ(bytesOf(road.records[1].lines[0]),
              "23:59:59 SMTP 127.0.0.1:25  File 0-7 found\r\r\n");
    EXPECT_EQ(road.records[1].lines[1].file, "SMTP-06Dec2026.LOG");
    EXPECT_EQ(road.records[1].lines[1].offset, 0u);
    EXPECT_EQ(log.smtpList().rows()[0].pair, "0-7");
    EXPECT_EQ(log.smtpList().rows()[0].type, "SMTP");
    EXPECT_EQ(display.paired.size(), 1u);  // the delivery's rows needed no pairing later
}

TEST_F(MessageActivityTest, AMessageThatGotNoPairRecordsNothingAndItsRowsCarryNone) {
    MessageActivity duplicate(log, MessageActivity::Step::Download, "pop", "box");
    duplicate.write("Message From A@EXAMPLE.ORG of 20 bytes");
    duplicate.write("Skipping duplicate message. Id-1@example.org");
    duplicate.recordLines(&road);
    duplicate.recordLines(nullptr);
    EXPECT_TRUE(road.records.empty());
    for (const ActivityRow& row : log.pop3List().rows()) EXPECT_EQ(row.pair, "");
    EXPECT_TRUE(display.paired.empty());
}

TEST(MessageActivityFile, ALineThatCouldNotBeWrittenHasNoPlaceAndTheNextIsPlacedRight) {
    auto files = std::make_shared<FaultyFileSystem>();
    TempWorkFolder work;
    ::mkdir(work.file("LOGS").c_str(), 0700);
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    ActivityLog log{WorkFolder(work.path(), files), clock};
    LoggedRecords road;
    MessageActivity delivery(log, MessageActivity::Step::Delivery, "smtp", "", "0-1");
    delivery.write("first");
    files->fail(FaultyFileSystem::Step::Write, "SMTP-05Dec2026", EIO, 1);
    delivery.write("lost");
    delivery.write("third");
    delivery.recordLines(&road);
    // The lost line left no byte: the lines around it adjoin in the file.
    ASSERT_EQ(road.records.size(), 1u);
    ASSERT_EQ(road.records[0].lines.size(), 1u);
    const LogSpan& span = road.records[0].lines[0];
    EXPECT_EQ(readBytes(work.file("LOGS/SMTP-05Dec2026.LOG")).substr(span.offset, span.length),
              "09:05:03 SMTP smtp  first\r\r\n09:05:03 SMTP smtp  third\r\r\n");
    EXPECT_EQ(files->count(FaultyFileSystem::Step::OpenWrite, "SMTP-05Dec2026"), 2);
    EXPECT_EQ(log.smtpList().size(), 3u);  // the row stays
}

}  // namespace
