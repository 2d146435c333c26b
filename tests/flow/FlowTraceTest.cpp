// A real download from Dovecot and a real delivery to an SMTP receiver: every row of a message, in
// both activity lists, carries the message's queue pair and every other row none; and the trace
// of each message shows exactly the lines of its rows, read from the places the road journal
// recorded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/log/RoadJournal.h"
#include "engine/trace/MessageTrace.h"
#include "tests/flow/FlowHarness.h"

namespace {

// A row as its line of the daily log reads after the file name: "HH:MM:SS type server name text".
std::string lineOf(const ActivityRow& row) {
    return row.time.substr(6) + " " + row.type + " " + row.server + " " + row.name + " " +
           row.description;
}

// The rows of one list, oldest first.
std::vector<ActivityRow> oldestFirst(const ActivityList& list) {
    std::vector<ActivityRow> rows = list.rows();
    return {rows.rbegin(), rows.rend()};
}

TEST(FlowTrace, EachRowCarriesThePairOfItsMessageAndTheTraceShowsTheLinesOfThoseRows) {
    const std::string user = FreshPopUser();
    for (const char* id : {"t1@example.org", "t2@example.org"}) {
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(
            user, Message("From: a@example.org\nMessage-ID: <" + std::string(id) + ">\n")));
    }
    FlowHarness flow(user);
    SystemClock clock;
    RoadJournal journal(flow.folder(), clock);
    flow.road = &journal;
    flow.mailbox().deleteAfterDownload = 1;
    flow.download();
    ASSERT_FALSE(flow.downloadError());
    ASSERT_EQ(flow.upload(Servers().recorder.Port()), 2);

    // The download: from each message's "Message From" row to its "Saved" row, the pair it was
    // queued as; the session's own rows before, between and after, none.
    const std::vector<ActivityRow> pop3 = oldestFirst(flow.log().pop3List());
    std::vector<std::string> pairsOfMessages;
    std::string inMessage;
    for (const ActivityRow& row : pop3) {
        if (row.description.starts_with("Message From ")) {
            inMessage = "0-" + std::to_string(pairsOfMessages.size() + 1);
            pairsOfMessages.push_back(inMessage);
        }
        EXPECT_EQ(row.pair, inMessage) << row.description;
        if (!inMessage.empty() && row.description.starts_with("Saved ")) {
            EXPECT_NE(row.description.find("/RCV/" + inMessage + ".rcv "), std::string::npos);
            inMessage.clear();
        }
    }
    EXPECT_EQ(pairsOfMessages, (std::vector<std::string>{"0-1", "0-2"}));
    EXPECT_EQ(pop3.front().pair, "");
    EXPECT_TRUE(inMessage.empty());  // the rows after the last "Saved" row carry none

    // The deliveries: every row of the pass is a step of one pair, from its "File ... found" on.
    const std::vector<ActivityRow> smtp = oldestFirst(flow.log().smtpList());
    std::string delivering;
    for (const ActivityRow& row : smtp) {
        if (row.description.starts_with("File ") && row.description.ends_with(" found")) {
            delivering = row.description.substr(5, row.description.size() - 11);
        }
        EXPECT_EQ(row.pair, delivering) << row.description;
    }
    EXPECT_EQ(smtp.back().pair, "0-2");

    // The trace of each message: exactly the lines of its rows, the download's and then the
    // delivery's, in order.
    for (const auto& [id, pair] :
         std::map<std::string, std::string>{{"t1@example.org", "0-1"}, {"t2@example.org", "0-2"}}) {
        SCOPED_TRACE(id);
        TraceQuery query;
        query.id = id;
        const TraceResult result = MessageTrace::find(flow.folder(), query);
        ASSERT_EQ(result.messages.size(), 1u);
        const TracedMessage& message = result.messages[0];
        EXPECT_EQ(message.pair, pair);
        EXPECT_EQ(message.folder, "XMT");
        std::vector<std::string> expected;
        for (const std::vector<ActivityRow>* rows : {&pop3, &smtp}) {
            for (const ActivityRow& row : *rows) {
                if (row.pair == pair) expected.push_back(lineOf(row));
            }
        }
        // From its "Message From" row to its delivery's last one.
        ASSERT_GE(expected.size(), 10u);
        EXPECT_NE(expected.front().find(" Message From A@EXAMPLE.ORG "), std::string::npos);
        EXPECT_TRUE(expected.back().ends_with(" Closed connection")) << expected.back();
        std::vector<std::string> shown;
        for (const std::string& line : message.logLines) {
            shown.push_back(line.substr(line.find(' ') + 1));  // past the file's name
        }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(message.logNotes.empty());
    }
}

}  // namespace
