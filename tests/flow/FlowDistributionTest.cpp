// Each distribution mode end to end: a crafted message placed in Dovecot is downloaded, its
// recipient file holds exactly the expected lines, and the envelope that reaches the SMTP
// receiver names exactly those recipients, with the message byte for byte.
#include <gtest/gtest.h>

#include "tests/engine/OfficeDistribution.h"
#include "tests/flow/FlowHarness.h"

namespace {

using Lines = std::vector<std::string>;

// Two Received stamps, each naming an office address in its "for" clause: the first for p and the
// second for q. Mode 1 takes every such stamp and yields P and Q. Mode 4 takes only the second and
// yields Q alone. Every expectation has the addresses upper-cased.
const std::string kStamps =
    "Received: from a.example by mx.office.example for <p@office.example>;"
    " Mon, 1 Jan 2024 10:00:00 +0000\n"
    "Received: from b.example by a.example for <q@office.example>;"
    " Mon, 1 Jan 2024 09:00:00 +0000\n";

// One row per mode. recipients are the lines expected after the sender line of the .rcp file, and
// also the envelope recipients in order. recipientCount is the number the download log reports,
// which is not always the number of lines: the unmatched friendly-name row expects three lines
// from a count of 2, and the default row expects one line from a count of 0.
struct Case {
    const char* name;
    std::uint32_t mode;
    std::string headers;
    std::string sender;
    Lines recipients;
    int recipientCount;
};

TEST(FlowDistribution, RecipientFilesAndEnvelopesFollowTheMode) {
    const Case cases[] = {
        {"received header: every office stamp",
         1,
         kStamps + "From: Carol <carol@else.example>\nTo: z@office.example\n",
         "CAROL@ELSE.EXAMPLE",
         {"P@OFFICE.EXAMPLE", "Q@OFFICE.EXAMPLE"},
         2},
        {"second received header",
         4,
         kStamps + "From: carol@else.example\n",
         "CAROL@ELSE.EXAMPLE",
         {"Q@OFFICE.EXAMPLE"},
         1},
        {"received header falls back to To and Cc",
         1,
         "Received: from x by y for <them@else.example>; Mon, 1 Jan 2024 10:00:00 +0000\n"
         "From: carol@else.example\nTo: p@office.example, q@else.example\n"
         "Cc: R <r@office.example>\n",
         "CAROL@ELSE.EXAMPLE",
         {"P@OFFICE.EXAMPLE", "R@OFFICE.EXAMPLE"},
         2},
        {"to/cc/bcc with a matching friendly name",
         2,
         "From: carol@else.example\nTo: \"Bob Jones\" <sales@office.example>\n",
         "CAROL@ELSE.EXAMPLE",
         {"BOB@LAN.EXAMPLE"},
         1},
        {"to/cc/bcc where the friendly name does not match",
         2,
         "From: carol@else.example\nTo: Alice <sales@office.example>, info@office.example\n",
         "CAROL@ELSE.EXAMPLE",
         {"ANNA@LAN.EXAMPLE", "ANNA.HOME@LAN.EXAMPLE", "TEAM@LAN.EXAMPLE"},
         2},
        {"received header (use list)",
         3,
         "Received: from x by y for <info@office.example>; Mon, 1 Jan 2024 10:00:00 +0000\n"
         "From: carol@else.example\n",
         "CAROL@ELSE.EXAMPLE",
         {"ANNA@LAN.EXAMPLE", "ANNA.HOME@LAN.EXAMPLE"},
         1},
        {"custom field",
         5,
         "From: carol@else.example\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
         "Message-ID: <1@else.example>\nX-Original-To: to:desk@office.example\n",
         "CAROL@ELSE.EXAMPLE",
         {"DESK@OFFICE.EXAMPLE"},
         1},
        {"default mode, and an empty From gives the placeholder sender",
         0,
         kStamps + "From: <>\n",
         "NO-SENDER@VELQUORIN.INVALID",
         {"FALLBACK@LAN.EXAMPLE"},
         0},
    };
    // Each row gets a fresh Dovecot user, so its mailbox holds just this message and exactly one
    // pair is queued.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = FreshPopUser();
        const std::string message = Message(c.headers);
        ASSERT_TRUE(Servers().dovecot.PlaceMessage(user, message));
        FlowHarness flow(user);
        AddOfficeDistribution(flow.config());
        flow.mailbox().distributionMode = c.mode;
        flow.download();
        EXPECT_FALSE(flow.downloadError());

        auto pairs = flow.files(WorkFolder::Folder::Rcv, ".rcp");
        ASSERT_EQ(pairs.size(), 1u);
        std::string expected = c.sender + "\n";
        for (const auto& r : c.recipients) expected += r + "\n";
        const std::string rcp = flow.folder().folder(WorkFolder::Folder::Rcv) + "/" + pairs[0];
        EXPECT_EQ(FlowHarness::readQueueFile(rcp), expected);
        // The message file has the pair's name with the last letter changed, so ".rcp" becomes
        // ".rcv".
        const std::string rcv = rcp.substr(0, rcp.size() - 1) + "v";
        EXPECT_TRUE(flow.pop3Logged("Saved " + rcv + " with " + std::to_string(c.recipientCount) +
                                    " Recipients from distribution list"));

        // Every test shares the recorder, so it is emptied before this row's upload.
        Servers().recorder.Clear();
        EXPECT_EQ(flow.upload(Servers().recorder.Port()), 1);
        auto received = Servers().recorder.Messages();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].sender, c.sender);
        EXPECT_EQ(received[0].recipients, c.recipients);
        // The SMTP text must be the placed message, byte for byte, with its line ends turned into
        // CRLF.
        EXPECT_EQ(received[0].data, WithCrLf(message));
        EXPECT_EQ(flow.files(WorkFolder::Folder::Xmt, ".rcv").size(), 1u);
        EXPECT_TRUE(flow.files(WorkFolder::Folder::Rcv, ".rcv").empty());
    }
}

}  // namespace
