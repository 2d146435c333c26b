// The steps a session logs for one message: rows that carry its queue pair, those logged before
// the pair existed included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/log/ActivityLog.h"
#include "engine/log/MessageActivity.h"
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

class MessageActivityTest : public ::testing::Test {
protected:
    void SetUp() override { ::mkdir(work.file("LOGS").c_str(), 0700); }

    TempWorkFolder work;
    ManualClock clock{LocalTime{2026, 12, 5, 9, 5, 3}};
    PairDisplay display;
    ActivityLog log{work.folder(), clock, &display};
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

TEST_F(MessageActivityTest, ADeliveryCarriesItsPairFromItsFirstRow) {
    MessageActivity delivery(log, MessageActivity::Step::Delivery, "127.0.0.1:25", "", "0-7");
    delivery.write("File 0-7 found");
    delivery.write("Closed connection");
    for (const ActivityRow& row : log.smtpList().rows()) {
        EXPECT_EQ(row.pair, "0-7");
        EXPECT_EQ(row.type, "SMTP");
        EXPECT_EQ(row.server, "127.0.0.1:25");
    }
    EXPECT_EQ(display.added[0].pair, "0-7");
    EXPECT_TRUE(display.paired.empty());
}

TEST_F(MessageActivityTest, TheRowsOfAMessageThatGotNoPairCarryNone) {
    MessageActivity duplicate(log, MessageActivity::Step::Download, "pop", "box");
    duplicate.write("Message From A@EXAMPLE.ORG of 20 bytes");
    duplicate.write("Skipping duplicate message. Id-1@example.org");
    for (const ActivityRow& row : log.pop3List().rows()) EXPECT_EQ(row.pair, "");
    EXPECT_TRUE(display.paired.empty());
}

}  // namespace
