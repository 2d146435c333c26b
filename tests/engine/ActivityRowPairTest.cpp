// Which queue pair an activity row belongs to, as "Trace message" asks it of the rows of a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/trace/MessageTrace.h"

namespace {

TEST(ActivityRowPair, ARowOfAMessageFindsThePairOfItsDownloadOrDelivery) {
    const std::vector<std::string> pop3 = {
        "Login successfull",
        "Message From A@EXAMPLE.ORG of 20 bytes",
        "Message Body downloaded",
        "Saved /var/lib/velquorin/RCV/0-7.rcv with 1 Recipients from distribution list",
        "Message From B@EXAMPLE.ORG of 30 bytes",
        "Skipping message download due to unathurised sender",
        "Logout from mailbox",
    };
    const std::vector<std::string> smtp = {
        "Opening connection to 127.0.0.1:25",
        "File 0-7 found",
        "RCPT TO:<OFFICE@LAN.EXAMPLE>",
        "Mail saved in file /var/lib/velquorin/FAILED/0-7.rcv.Error 550",
        "File 1-3 found",
        "DATA",
    };
    struct Case {
        const std::vector<std::string>* texts;
        std::size_t row;
        bool pop3Side;
        const char* pair;
    };
    const Case cases[] = {
        {&pop3, 1, true, "0-7"},   // "Message From": its "Saved" row further down
        {&pop3, 3, true, "0-7"},   // the "Saved" row itself
        {&pop3, 5, true, ""},      // the next message was never saved
        {&pop3, 0, true, ""},      // before any message
        {&smtp, 2, false, "0-7"},  // a step of the delivery: its "File ... found" further up
        {&smtp, 3, false, "0-7"},  // the row naming the filed pair
        {&smtp, 5, false, "1-3"}, {&smtp, 0, false, ""},  // before any delivery
        {&smtp, 9, false, ""},                            // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.pop3Side ? " POP3" : " SMTP"));
        EXPECT_EQ(MessageTrace::pairNearActivityRow(*c.texts, c.row, c.pop3Side), c.pair);
    }
}

}  // namespace
