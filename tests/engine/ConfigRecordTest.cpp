/*
 * Checks ConfigRecord's fixed byte layout through encode and decode over a kSize span, and the
 * FixedText rules for stored texts. Also covered: the distribution count, when a mailbox is
 * active, the fallback for an unknown connection type and the dialog defaults. The remaining tests
 * cover DistributionMode's labels and stored values, ConfigTime's time-of-day readings and spans,
 * SmtpServerAddress's host and port split, and ConfigDialogRows converting dialog rows to a record
 * and back.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/config/ConfigDialogRows.h"
#include "engine/config/ConfigRecord.h"
#include "engine/config/ConfigTime.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/SmtpServerAddress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Prefilled with 0xEE, so any byte that encode leaves unwritten shows up as a mismatch.
Bytes encode(const ConfigRecord& record) {
    Bytes bytes(ConfigRecord::kSize, 0xEE);
    record.encode(std::span<std::uint8_t, ConfigRecord::kSize>(bytes.data(), bytes.size()));
    return bytes;
}

std::unique_ptr<ConfigRecord> decode(const Bytes& bytes) {
    auto record = std::make_unique<ConfigRecord>();
    record->decode(std::span<const std::uint8_t, ConfigRecord::kSize>(bytes.data(), bytes.size()));
    return record;
}

void putText(Bytes& bytes, std::size_t offset, std::string_view text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// Writes the low size bytes of value, least significant first.
void putLe(Bytes& bytes, std::size_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Layout traced by the offsets: 128 distribution entries of 517 bytes from offset 0 (517*128 =
// 66176), then 128 mailboxes of 592 bytes up to 141952, then the connection type, the dial-up
// texts, the SMTP server at 142536, two 12-byte times with no padding, and 4 reserved bytes ending
// at 142628 = kSize.
TEST(ConfigRecord, PlacesEveryFieldAtItsOffsetLittleEndian) {
    auto record = std::make_unique<ConfigRecord>();
    record->distribution[1].checkFriendlyName = 1;
    record->distribution[1].friendlyName.assign("FRIEND");
    record->distribution[1].receivedEmail.assign("SALES@EXAMPLE.COM");
    record->distribution[1].recipient.assign("BOB@LOCAL");
    record->distribution[1].alternateRecipient.assign("ALICE@LOCAL");
    MailboxEntry& m = record->mailboxes[2];
    m.enabled = 1;
    m.server.assign("pop.example.com:995/ssl");
    m.mailbox.assign("user");
    m.password.assign("secret");
    m.recipient.assign("R@LOCAL");
    m.alternateRecipient.assign("A@LOCAL");
    m.distributionMode = 3;
    m.deleteAfterDownload = 1;
    m.maxSize = -2;
    record->connectionType = 2;
    record->dialupEntry.assign("epage");
    record->dialupUser.assign("Default");
    record->dialupPassword.assign("pw");
    record->dialupDomain.assign("DOM");
    record->smtpServer.assign("smtp:2525");
    record->checkInterval = ConfigTime{1.0 / 24, 0};
    record->retryInterval = ConfigTime{0.5, 2};
    record->reserved = {1, 2, 3, 4};

    Bytes expected(ConfigRecord::kSize, 0);
    const std::size_t d1 = 517;
    expected[d1] = 1;
    putText(expected, d1 + 1, "FRIEND");
    putText(expected, d1 + 130, "SALES@EXAMPLE.COM");
    putText(expected, d1 + 259, "BOB@LOCAL");
    putText(expected, d1 + 388, "ALICE@LOCAL");
    // Inside a mailbox: enabled +0, server +1, mailbox +65, password +193, recipient +321,
    // alternate +450, mode +580, delete flag +584 and maxSize +588; -2 is stored as 0xFFFFFFFE.
    const std::size_t m2 = 66176 + 2 * 592;
    expected[m2] = 1;
    putText(expected, m2 + 1, "pop.example.com:995/ssl");
    putText(expected, m2 + 65, "user");
    putText(expected, m2 + 193, "secret");
    putText(expected, m2 + 321, "R@LOCAL");
    putText(expected, m2 + 450, "A@LOCAL");
    putLe(expected, m2 + 580, 3, 4);
    expected[m2 + 584] = 1;
    putLe(expected, m2 + 588, 0xFFFFFFFEu, 4);
    putLe(expected, 141952, 2, 4);
    putText(expected, 141956, "epage");
    putText(expected, 142216, "Default");
    putText(expected, 142344, "pw");
    putText(expected, 142472, "DOM");
    putText(expected, 142536, "smtp:2525");
    // A time is the double's bit pattern in 8 bytes followed by a 4-byte status.
    putLe(expected, 142600, std::bit_cast<std::uint64_t>(1.0 / 24), 8);
    putLe(expected, 142608, 0, 4);
    putLe(expected, 142612, std::bit_cast<std::uint64_t>(0.5), 8);
    putLe(expected, 142620, 2, 4);
    putText(expected, 142624, "\x01\x02\x03\x04");

    EXPECT_EQ(encode(*record), expected);
    EXPECT_EQ(*decode(expected), *record);
}

// Random bytes, including bytes after a text's NUL and in any gaps between fields, must survive a
// decode and encode unchanged.
TEST(ConfigRecord, AnyImageReadsBackAndWritesOutUnchanged) {
    std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
    Bytes image(ConfigRecord::kSize);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(encode(*decode(image)), image);
}

TEST(ConfigRecord, TextsEndAtTheirNulOrAtTheirField) {
    Bytes image(ConfigRecord::kSize, 'X');
    auto record = decode(image);
    // A field with no NUL reads as its whole width, 64 bytes for the SMTP server, while assign
    // always leaves room for a NUL, as FixedText<8> keeping 7 characters shows.
    EXPECT_EQ(record->smtpServer.view().size(), 64u);
    EXPECT_EQ(record->mailbox(127).alternateRecipient.view().size(), 129u);

    FixedText<8> text;
    text.assign("abcdefghij");
    EXPECT_EQ(text.view(), "abcdefg");
    text.assign("abcdef", 3);
    EXPECT_EQ(text.view(), "abc");
    EXPECT_EQ(text.bytes[3], '\0');
    // An embedded NUL ends the text even when the given length runs past it.
    text.assign(std::string_view("ab\0cd", 5));
    EXPECT_EQ(text.view(), "ab");
}

// The count is the index of the first entry with an empty receivedEmail, so a filled entry after a
// gap is not counted.
TEST(ConfigRecord, DistributionListEndsAtTheFirstEmptyReceivedEmail) {
    auto record = std::make_unique<ConfigRecord>();
    EXPECT_EQ(record->distributionCount(), 0u);
    record->distribution[1].receivedEmail.assign("LATER@EXAMPLE.COM");
    EXPECT_EQ(record->distributionCount(), 0u);
    record->distribution[0].receivedEmail.assign("FIRST@EXAMPLE.COM");
    EXPECT_EQ(record->distributionCount(), 2u);
}

TEST(ConfigRecord, MailboxIsActiveOnlyWhenEnabledWithAServer) {
    MailboxEntry entry;
    entry.enabled = 1;
    EXPECT_FALSE(entry.isActive());
    entry.server.assign("pop.example.com");
    EXPECT_TRUE(entry.isActive());
    entry.enabled = 0;
    EXPECT_FALSE(entry.isActive());
}

// Only the stored values 0, 1 and 2 have their own meaning; every other value acts as DialUp.
TEST(ConfigRecord, UnknownConnectionTypeActsAsDialUp) {
    auto record = std::make_unique<ConfigRecord>();
    for (auto [stored, expected] : {std::pair{0u, ConnectionType::DialUp},
                                    {1u, ConnectionType::ManualDialer},
                                    {2u, ConnectionType::Lan},
                                    {3u, ConnectionType::DialUp},
                                    {0xFFFFFFFFu, ConnectionType::DialUp}}) {
        record->connectionType = stored;
        EXPECT_EQ(record->effectiveConnectionType(), expected) << stored;
    }
}

TEST(ConfigRecord, DefaultsAreTheDialogsStartingValues) {
    auto record = std::make_unique<ConfigRecord>(ConfigRecord::defaults());
    EXPECT_EQ(record->connectionType, 0u);
    EXPECT_EQ(record->dialupEntry.view(), "epage");
    EXPECT_EQ(record->dialupUser.view(), "Default");
    EXPECT_EQ(record->dialupPassword.view(), "");
    EXPECT_EQ(record->smtpServer.view(), "smtpserver");
    EXPECT_EQ(record->checkInterval.hours(), 1);
    EXPECT_EQ(record->checkInterval.minutes(), 0);
    EXPECT_EQ(record->retryInterval.minutes(), 30);
    EXPECT_EQ(record->retryInterval.status, 0);
    EXPECT_EQ(record->distributionCount(), 0u);
}

// Label lookup is exact and case-sensitive: an unknown label gives 0, and an out-of-range stored
// value gives the "Default" label.
TEST(DistributionMode, MapsLabelsAndStoredValues) {
    struct Case {
        std::uint32_t stored;
        std::string_view label;
    };
    const Case cases[] = {{0, "Default"},
                          {1, "Received Header"},
                          {2, "TO/CC/BCC Header"},
                          {3, "Received Header (Use List)"},
                          {4, "Second Received Header"},
                          {5, "Custom Field"}};
    for (const Case& c : cases) {
        EXPECT_EQ(distributionModeLabel(c.stored), c.label);
        EXPECT_EQ(distributionModeFromLabel(c.label), c.stored);
    }
    EXPECT_EQ(distributionModeLabel(6), "Default");
    EXPECT_EQ(effectiveDistributionMode(0xFFFFFFFF), DistributionMode::Default);
    EXPECT_EQ(distributionModeFromLabel("received header"), 0u);
    EXPECT_EQ(distributionModeFromLabel("Typed By Hand"), 0u);
}

// Every label maps to its own stored value and back, and the stored values 0 to 5 are all reached.
TEST(DistributionMode, EveryDialogLabelStoresADistinctMode) {
    // The dialog's order, which is not the stored order.
    EXPECT_EQ(kDistributionModeLabels,
              (std::array<std::string_view, 6>{
                  "Default", "Received Header", "Received Header (Use List)",
                  "Second Received Header", "TO/CC/BCC Header", "Custom Field"}));
    std::set<std::uint32_t> stored;
    for (std::string_view label : kDistributionModeLabels) {
        std::uint32_t mode = distributionModeFromLabel(label);
        EXPECT_TRUE(stored.insert(mode).second) << label << " stores " << mode << " again";
        EXPECT_EQ(distributionModeLabel(mode), label);
    }
    // Every stored value a mailbox can act on has its label.
    for (std::uint32_t mode = 0; mode < kDistributionModeLabels.size(); ++mode)
        EXPECT_TRUE(stored.contains(mode)) << mode;
}

TEST(ConfigTime, ReadsTheTimeOfDayOrMinusOneWhenNotValid) {
    struct Case {
        ConfigTime time;
        int h, m, s;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {ConfigTime{1.0 / 24, 0}, 1, 0, 0},
        {ConfigTime{1.0 / 48, 0}, 0, 30, 0},
        {ConfigTime::fromHms(23, 59, 59), 23, 59, 59},
        {ConfigTime{0.0, 0}, 0, 0, 0},
        {ConfigTime{46000.75, 0}, 18, 0, 0},    // a whole date: only the time of day counts
        {ConfigTime{-1.25, 0}, 6, 0, 0},        // before 1899-12-30 the time still counts up
        {ConfigTime{0.9999999, 0}, 0, 0, 0},    // rounds to the next midnight
        {ConfigTime{1.0 / 24, 1}, -1, -1, -1},  // invalid
        {ConfigTime{1.0 / 24, 2}, -1, -1, -1},  // null
        {ConfigTime{1.0 / 24, -7}, -1, -1, -1},
        {ConfigTime{nan, 0}, -1, -1, -1},
        {ConfigTime{1e300, 0}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.time.hours(), c.h) << c.time.value << " " << c.time.status;
        EXPECT_EQ(c.time.minutes(), c.m) << c.time.value;
        EXPECT_EQ(c.time.seconds(), c.s) << c.time.value;
    }
}

TEST(ConfigTime, SpanOfAnInvalidIntervalIsMinusOneHourOneMinuteOneSecond) {
    EXPECT_DOUBLE_EQ(ConfigTime::fromHms(1, 30, 15).spanDays(),
                     1.0 / 24 + 30.0 / 1440 + 15.0 / 86400);
    // A non-zero status makes each part count as -1, so the span is minus one hour, one minute and
    // one second in days.
    EXPECT_DOUBLE_EQ((ConfigTime{0.25, 1}.spanDays()), -(1.0 / 24 + 1.0 / 1440 + 1.0 / 86400));
}

TEST(SmtpServerAddress, SplitsHostAndPort) {
    struct Case {
        std::string_view setting;
        std::string_view host;
        int port;
    };
    // No port or an empty port gives 25, and the port takes its leading digits after optional
    // spaces, so text with no digits gives 0. Everything after a second colon is ignored, and a
    // port too large clamps to 2147483647.
    const Case cases[] = {
        {"mail.local", "mail.local", 25},
        {"mail.local:2525", "mail.local", 2525},
        {"mail.local:", "mail.local", 25},
        {"mail.local:abc", "mail.local", 0},
        {"mail.local: 26x", "mail.local", 26},
        {"a:1:2", "a", 1},
        {"", "", 25},
        {"host:99999999999999999999", "host", 2147483647},
    };
    for (const Case& c : cases) {
        SmtpServerAddress address = SmtpServerAddress::parse(c.setting);
        EXPECT_EQ(address.host, c.host) << c.setting;
        EXPECT_EQ(address.port, c.port) << c.setting;
    }
    // The host is cut to 63 characters, like a 64-byte stored text.
    EXPECT_EQ(SmtpServerAddress::parse(std::string(70, 'h')).host.size(), 63u);
}

using M = MailboxField;
using D = DistributionField;

// The first distribution row has no FriendlyName, which stores checkFriendlyName 0; the second has
// one and stores 1. The retry interval is given the null status.
ConfigDialogRows sampleRows() {
    ConfigDialogRows rows;
    rows.connection = ConnectionType::Lan;
    rows.checkInterval = ConfigTime::fromHms(2, 0, 0);
    rows.retryInterval = ConfigTime{0.0, ConfigTime::kNull};
    rows.smtpServer = "smtp.local:2525";
    rows.dialupUser = "dialer";
    rows.dialupPassword = "dialpw";
    rows.dialupEntry = "isp";
    rows.distribution = {
        {{D::ReceivedEmail, "SALES@EXAMPLE.COM"}, {D::Recipient, "BOB@LOCAL"}},
        {{D::ReceivedEmail, "INFO@EXAMPLE.COM"},
         {D::FriendlyName, "INFO DESK"},
         {D::Recipient, "ANN@LOCAL"},
         {D::AlternateRecipient, "BOB@LOCAL"}},
    };
    rows.mailboxes = {
        {{M::Enabled, "Yes"},
         {M::Server, "pop.example.com"},
         {M::Mailbox, "office"},
         {M::Password, "pw"},
         {M::Recipient, "BOB@LOCAL"},
         {M::DeleteAfterDownload, "No"},
         {M::MaxSize, "100"},
         {M::DistributionMode, "Custom Field"}},
        {{M::Enabled, "No"},
         {M::Server, "pop2.example.com/ssl"},
         {M::Mailbox, "other"},
         {M::Password, "pw2"},
         {M::Recipient, "ANN@LOCAL"},
         {M::AlternateRecipient, "BOB@LOCAL"},
         {M::DeleteAfterDownload, "Yes"},
         {M::MaxSize, "0"},
         {M::DistributionMode, "TO/CC/BCC Header"}},
    };
    return rows;
}

TEST(ConfigDialogRows, BuildsTheRecordFieldByField) {
    ConfigDialogRows rows = sampleRows();
    rows.mailboxes.push_back({{M::Enabled, "yes"},
                              {M::Server, "p3"},
                              {M::Mailbox, "m"},
                              {M::DeleteAfterDownload, "YES"},
                              {M::MaxSize, "12kb"},
                              {M::DistributionMode, "Whatever"}});
    // Rows past the given mailboxes leave their slots empty, which is why mailbox(3) has no
    // server.
    auto record = std::make_unique<ConfigRecord>(rows.toRecord());

    EXPECT_EQ(record->connectionType, 2u);
    EXPECT_EQ(record->checkInterval, ConfigTime::fromHms(2, 0, 0));
    EXPECT_EQ(record->retryInterval.status, ConfigTime::kNull);
    EXPECT_EQ(record->smtpServer.view(), "smtp.local:2525");
    EXPECT_EQ(record->dialupEntry.view(), "isp");
    EXPECT_EQ(record->dialupDomain.view(), "");
    EXPECT_EQ(record->distributionCount(), 2u);
    EXPECT_EQ(record->distribution[0].checkFriendlyName, 0);
    EXPECT_EQ(record->distribution[1].checkFriendlyName, 1);
    EXPECT_EQ(record->distribution[1].alternateRecipient.view(), "BOB@LOCAL");

    EXPECT_EQ(record->mailbox(0).enabled, 1);
    EXPECT_EQ(record->mailbox(0).deleteAfterDownload, 0);
    EXPECT_EQ(record->mailbox(0).maxSize, 100);
    EXPECT_EQ(record->mailbox(0).distributionMode, 5u);
    EXPECT_EQ(record->mailbox(1).enabled, 0);
    EXPECT_EQ(record->mailbox(1).deleteAfterDownload, 1);
    EXPECT_EQ(record->mailbox(1).distributionMode, 2u);
    // Only the exact "Yes" sets a flag; the size takes its leading digits; a label typed by hand
    // is stored as Default.
    EXPECT_EQ(record->mailbox(2).enabled, 0);
    EXPECT_EQ(record->mailbox(2).deleteAfterDownload, 0);
    EXPECT_EQ(record->mailbox(2).maxSize, 12);
    EXPECT_EQ(record->mailbox(2).distributionMode, 0u);
    EXPECT_TRUE(record->mailbox(3).server.empty());
}

// Each text is cut to its field's width minus one, lists stop at 128 entries and an oversized
// maxSize clamps to 2147483647; mailbox(127) is the last slot that still gets filled.
TEST(ConfigDialogRows, CutsTextsAndListsToTheRecordsLimits) {
    ConfigDialogRows rows;
    rows.smtpServer = std::string(100, 's');
    rows.dialupEntry = std::string(300, 'e');
    rows.dialupPassword = std::string(200, 'p');
    rows.distribution.assign(130,
                             {{D::ReceivedEmail, "R@X"}, {D::Recipient, std::string(200, 'r')}});
    rows.mailboxes.assign(130, {{M::Enabled, "Yes"},
                                {M::Server, std::string(100, 'h')},
                                {M::Mailbox, std::string(200, 'm')},
                                {M::DeleteAfterDownload, "No"},
                                {M::MaxSize, "99999999999"},
                                {M::DistributionMode, "Default"}});
    auto record = std::make_unique<ConfigRecord>(rows.toRecord());
    EXPECT_EQ(record->smtpServer.view().size(), 63u);
    EXPECT_EQ(record->dialupEntry.view().size(), 259u);
    EXPECT_EQ(record->dialupPassword.view().size(), 127u);
    EXPECT_EQ(record->distribution[0].recipient.view().size(), 128u);
    EXPECT_EQ(record->mailbox(0).server.view().size(), 63u);
    EXPECT_EQ(record->mailbox(0).mailbox.view().size(), 127u);
    EXPECT_EQ(record->mailbox(0).maxSize, 2147483647);
    EXPECT_EQ(record->distributionCount(), 128u);
    EXPECT_TRUE(record->mailbox(127).isActive());
}

TEST(ConfigDialogRows, ShowsARecordAsItsRowsAndBuildsItAgain) {
    ConfigDialogRows rows = sampleRows();
    Settings settings;
    settings.record() = rows.toRecord();
    // Points into settings, so the edits below change what the next fromSettings reads.
    ConfigRecord* record = &settings.record();
    ConfigDialogRows shown = ConfigDialogRows::fromSettings(settings);
    EXPECT_EQ(shown.distribution, rows.distribution);
    EXPECT_EQ(shown.mailboxes, rows.mailboxes);
    EXPECT_EQ(shown.connection, rows.connection);
    EXPECT_EQ(*record, shown.toRecord());

    // Lists stop at the first unused slot; odd stored values show as the dialog can show them.
    record->mailboxes[0].distributionMode = 77;
    record->mailboxes[0].maxSize = -5;
    record->mailboxes[1].server.assign("");
    record->mailboxes[2].server.assign("ignored");
    record->connectionType = 9;
    shown = ConfigDialogRows::fromSettings(settings);
    ASSERT_EQ(shown.mailboxes.size(), 1u);
    EXPECT_EQ(shown.mailboxes[0][M::DistributionMode], "Default");
    EXPECT_EQ(shown.mailboxes[0][M::MaxSize], "-5");
    EXPECT_FALSE(shown.connection.has_value());
    EXPECT_EQ(shown.toRecord().connectionType, 0u);
}

}  // namespace
