/*
 * Tests for DistributeRecipients, run over a message parsed from a header block and a config
 * holding one office distribution list. Each call to distribute builds a fresh config, lets a test
 * alter it, parses the headers plus a short body, and collects both callbacks into an Outcome. The
 * tests compare the written lines, the log lines, the recipient count, whether address headers
 * were used, and the chosen recipients with their reasons. Modes 0 to 5 each get their own cases,
 * and mode 77 checks that an unknown mode behaves as mode 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/config/MailboxServer.h"
#include "engine/flow/DistributeRecipients.h"
#include "message/VqHeaders.h"
#include "message/VqMessage.h"
#include "tests/engine/OfficeDistribution.h"

namespace {

// The office: a distribution list whose first entry gives the domain marker "@OFFICE.EXAMPLE".
std::unique_ptr<ConfigRecord> officeConfig(std::uint32_t mode) {
    auto config = std::make_unique<ConfigRecord>();
    AddOfficeDistribution(*config);
    MailboxEntry& mailbox = config->mailboxes[0];
    // Both fall-backs are set here so every fall-back case can expect exactly these two lines,
    // recipient first and then the alternate.
    mailbox.recipient.assign("FALLBACK@LAN.EXAMPLE");
    mailbox.alternateRecipient.assign("FALLBACK2@LAN.EXAMPLE");
    mailbox.distributionMode = mode;
    return config;
}

// Lines and logs are kept in callback order, so a test's vectors check order as well as content.
struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> logs;
    DistributionResult result;
};

Outcome distribute(std::uint32_t mode, const std::string& header,
                   void (*adjust)(ConfigRecord&) = nullptr) {
    // Each call gets its own config, so a case's adjustment never reaches the next case.
    auto config = officeConfig(mode);
    // Adjust runs before domainMarker is computed below, so a test that changes the list's first
    // entry also changes the marker used for this call.
    if (adjust) adjust(*config);
    // Every header constant already ends in CRLF, so the added CRLF makes the empty line that ends
    // the header block before "body".
    VqMessage message(VqString((header + "\r\nbody\r\n").c_str()));
    message.Parse();
    Outcome out;
    const MailboxEntry& mailbox = config->mailboxes[0];
    // Both lambdas copy each string_view into a std::string, so the Outcome does not depend on
    // buffers that exist only during the call.
    out.result = DistributeRecipients(
        message.Headers(), mailbox, *config, domainMarker(*config, mailbox),
        [&](std::string_view line) { out.lines.emplace_back(line); },
        [&](std::string_view line) { out.logs.emplace_back(line); });
    return out;
}

using Lines = std::vector<std::string>;

// Both stamps name office addresses, in the order p then q, and To names a third one, z. Stamp
// modes pick p and q, while a fall-back to the headers shows up as Z.
constexpr const char* kTwoOfficeStamps =
    "Received: from a by b for <p@office.example>; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "Received: from c by d for <q@office.example>; Mon, 1 Jan 2024 09:00:00 +0000\r\n"
    "From: x@y.example\r\n"
    "To: z@office.example\r\n";
constexpr const char* kForeignStampAndAddressFields =
    "Received: from a by b for <someone@foreign.example>; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
    "From: x@y.example\r\n"
    "To: p@office.example, q@foreign.example\r\n"
    "Cc: R <r@office.example>\r\n";

struct Case {
    const char* name;
    std::uint32_t mode;
    const char* header;
    Lines lines;
    // The count is compared on its own because it need not match the number of lines. The use-list
    // case writes two lines but counts 1, and the fall-back cases write two lines but count 0.
    int count;
    bool fromAddressHeaders;
};

TEST(DistributeRecipients, EachModeWritesItsRecipients) {
    const Case cases[] = {
        {"received: every office stamp, first field first",
         1,
         kTwoOfficeStamps,
         {"P@OFFICE.EXAMPLE", "Q@OFFICE.EXAMPLE"},
         2,
         false},
        {"second received: only the second stamp",
         4,
         kTwoOfficeStamps,
         {"Q@OFFICE.EXAMPLE"},
         1,
         false},
        {"received falls back to To (last first), then Cc",
         1,
         kForeignStampAndAddressFields,
         {"P@OFFICE.EXAMPLE", "R@OFFICE.EXAMPLE"},
         2,
         true},
        {"second received with one stamp falls back to the headers",
         4,
         kForeignStampAndAddressFields,
         {"P@OFFICE.EXAMPLE", "R@OFFICE.EXAMPLE"},
         2,
         true},
        {"received: the same office address twice stays twice",
         1,
         "From: x@y.example\r\nTo: p@office.example, P@Office.Example\r\n",
         {"P@OFFICE.EXAMPLE", "P@OFFICE.EXAMPLE"},
         2,
         true},
        {"to/cc/bcc: friendly name contained in the display name",
         2,
         "From: x@y.example\r\nTo: Bob Smith <sales@office.example>\r\n",
         {"BOB@LAN.EXAMPLE"},
         1,
         true},
        {"to/cc/bcc: friendly name missing, a later entry matches",
         2,
         "From: x@y.example\r\nTo: Alice <sales@office.example>\r\n",
         {"TEAM@LAN.EXAMPLE"},
         1,
         true},
        {"to/cc/bcc: both recipients of an entry, Bcc after To",
         2,
         "From: x@y.example\r\nBcc: info@office.example\r\nTo: sales@office.example\r\n",
         {"TEAM@LAN.EXAMPLE", "ANNA@LAN.EXAMPLE", "ANNA.HOME@LAN.EXAMPLE"},
         2,
         true},
        {"to/cc/bcc: display names are compared as written",
         2,
         "From: x@y.example\r\nTo: =?utf-8?q?Al=C3=AFce?= <sales@office.example>\r\n",
         {"TEAM@LAN.EXAMPLE"},
         1,
         true},
        {"to/cc/bcc: a group is passed over",
         2,
         "From: x@y.example\r\nTo: Team: Bob <sales@office.example>;\r\n",
         {"FALLBACK@LAN.EXAMPLE", "FALLBACK2@LAN.EXAMPLE"},
         0,
         true},
        {"to/cc/bcc: no listed address gives the mailbox fall-back",
         2,
         "From: x@y.example\r\nTo: p@office.example\r\n",
         {"FALLBACK@LAN.EXAMPLE", "FALLBACK2@LAN.EXAMPLE"},
         0,
         true},
        {"use list: the first stamp's address maps to the entry",
         3,
         "Received: from a by b for <info@office.example>; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
         "From: x@y.example\r\n",
         {"ANNA@LAN.EXAMPLE", "ANNA.HOME@LAN.EXAMPLE"},
         1,
         false},
        {"use list: an entry without recipients still counts",
         3,
         "Received: from a by b for <empty@office.example>; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
         "From: x@y.example\r\n",
         {},
         1,
         false},
        {"use list: an unlisted stamp falls back to the headers",
         3,
         kTwoOfficeStamps,
         {"Z@OFFICE.EXAMPLE"},
         1,
         true},
        {"custom field: the fourth field's body after three characters",
         5,
         "From: x@y.example\r\nSubject: s\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
         "X-Envelope-To: to:zed@office.example\r\nTo: q@office.example\r\n",
         {"ZED@OFFICE.EXAMPLE"},
         1,
         false},
        {"custom field: fewer than four fields, then the stamps",
         5,
         "Received: from a by b for <p@office.example>; Mon, 1 Jan 2024 10:00:00 +0000\r\n"
         "From: x@y.example\r\n",
         {"P@OFFICE.EXAMPLE"},
         1,
         false},
        {"custom field: the marker at the first character does not count",
         5,
         "From: x@y.example\r\nSubject: s\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
         "X-Envelope-To: @office.example\r\nTo: q@office.example\r\n",
         {"Q@OFFICE.EXAMPLE"},
         1,
         true},
        {"default: always the mailbox fall-back",
         0,
         kTwoOfficeStamps,
         {"FALLBACK@LAN.EXAMPLE", "FALLBACK2@LAN.EXAMPLE"},
         0,
         false},
        {"an unknown mode acts as default",
         77,
         kTwoOfficeStamps,
         {"FALLBACK@LAN.EXAMPLE", "FALLBACK2@LAN.EXAMPLE"},
         0,
         false},
        {"a quoted local part with a control character is never written",
         1,
         "From: x@y.example\r\nTo: \"p\x01q\"@office.example\r\n",
         {"FALLBACK@LAN.EXAMPLE", "FALLBACK2@LAN.EXAMPLE"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = distribute(c.mode, c.header);
        EXPECT_EQ(out.lines, c.lines);
        EXPECT_EQ(out.result.recipientCount, c.count);
        EXPECT_EQ(out.result.fromAddressHeaders, c.fromAddressHeaders);
        // Every line written has the rule that chose it, for the road journal.
        Lines chosen;
        // Chosen must equal the written lines in the same order, so each line, fall-backs
        // included, has a RoadRecipient with a non-empty reason.
        for (const RoadRecipient& r : out.result.chosen) {
            chosen.push_back(r.address);
            EXPECT_FALSE(r.reason.empty()) << r.address;
        }
        EXPECT_EQ(chosen, c.lines);
    }
}

TEST(DistributeRecipients, LogsTheModeThenTheEnd) {
    // Each mode's single log line comes first and "Extra log 8" comes last. Mode 0 logs only that
    // closing line.
    const std::pair<std::uint32_t, Lines> cases[] = {
        {0, {"Extra log 8"}},
        {1, {"Extra log 3", "Extra log 8"}},
        {2, {"Extra log 7", "Extra log 8"}},
        {3, {"Extra log 5", "Extra log 8"}},
        {4, {"Extra log 4", "Extra log 8"}},
        {5, {"Extra log 2", "Extra log 8"}},
    };
    for (const auto& [mode, logs] : cases) {
        EXPECT_EQ(distribute(mode, kTwoOfficeStamps).logs, logs) << "mode " << mode;
    }
}

TEST(DistributeRecipients, WithoutMarkerOnlyListsAndFallBackApply) {
    // "INFO" has no '@', so the list's first entry gives no domain marker. The fall-back
    // "FALLBACK" is then written exactly as set, without a domain.
    auto noMarker = [](ConfigRecord& config) {
        config.distribution[0].receivedEmail.assign("INFO");
        config.mailboxes[0].recipient.assign("FALLBACK");
    };
    // Mode 1 with no marker counts no stamp, so only the two fall-backs are written and the count
    // is 0.
    Outcome out = distribute(1, kTwoOfficeStamps, noMarker);
    EXPECT_EQ(out.lines, (Lines{"FALLBACK", "FALLBACK2@LAN.EXAMPLE"}));
    EXPECT_EQ(out.result.recipientCount, 0);

    // Mode 2 still maps the display name through the list entry even without a marker.
    out = distribute(2, "From: x@y.example\r\nTo: Bob <sales@office.example>\r\n", noMarker);
    EXPECT_EQ(out.lines, (Lines{"BOB@LAN.EXAMPLE"}));
}

TEST(DistributeRecipients, EmptyFallBackWritesNothing) {
    // With both fall-backs set to empty strings, nothing is written, not even empty lines.
    Outcome out = distribute(0, kTwoOfficeStamps, [](ConfigRecord& config) {
        config.mailboxes[0].recipient.assign("");
        config.mailboxes[0].alternateRecipient.assign("");
    });
    EXPECT_TRUE(out.lines.empty());
}

}  // namespace
