/*
 * Converts between the dialog's rows of cell text and the stored configuration. toRecord fills a
 * ConfigRecord from the rows. toSettings adds the gateway settings and the per-mailbox settings
 * keyed by mailbox, and fromSettings does the reverse. The shown and store overloads, chosen by
 * each field's type through the visit functions, decide how a value reads as text and back.
 */
#include "engine/config/ConfigDialogRows.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "engine/config/DistributionMode.h"
#include "engine/text/DecimalText.h"

namespace {

constexpr std::string_view kYes = ConfigDialogRows::kYes;
constexpr std::string_view kNo = ConfigDialogRows::kNo;

// How each kind of field (see visitMailboxFields) shows in a cell and is stored from one. Only
// the exact "Yes" sets a flag; the size takes the cell's leading digits; a label typed by hand
// is stored as Default.
std::string shown(std::uint8_t flag) {
    return std::string(flag ? kYes : kNo);
}
template <std::size_t N>
std::string shown(const FixedText<N>& text) {
    return std::string(text.view());
}
std::string shown(std::int32_t kilobytes) {
    return std::to_string(kilobytes);
}
std::string shown(std::uint32_t mode) {
    return std::string(distributionModeLabel(mode));
}

template <class Info>
void store(std::uint8_t& flag, const std::string& cell, const Info&) {
    flag = cell == kYes ? 1 : 0;
}
template <std::size_t N, class Info>
void store(FixedText<N>& text, const std::string& cell, const Info& info) {
    // The cell text is cut to the field's storedLimit.
    text.assign(cell, info.storedLimit);
}
template <class Info>
void store(std::int32_t& kilobytes, const std::string& cell, const Info&) {
    // Only leading digits count, as DecimalText::leadingDigits reads them.
    kilobytes = DecimalText::leadingDigits(cell);
}
template <class Info>
void store(std::uint32_t& mode, const std::string& cell, const Info&) {
    mode = distributionModeFromLabel(cell);
}

}  // namespace

ConfigRecord ConfigDialogRows::toRecord() const {
    ConfigRecord record;
    // An unset connection is stored as DialUp.
    record.connectionType = static_cast<std::uint32_t>(connection.value_or(ConnectionType::DialUp));
    record.checkInterval = checkInterval;
    record.retryInterval = retryInterval;
    record.smtpServer.assign(smtpServer);
    record.dialupUser.assign(dialupUser);
    record.dialupPassword.assign(dialupPassword);
    record.dialupEntry.assign(dialupEntry);

    // Rows beyond kSlots are dropped, and slots past the last row keep the default-constructed
    // values.
    std::size_t slots = std::min(distribution.size(), ConfigRecord::kSlots);
    for (std::size_t i = 0; i < slots; ++i) {
        const DistributionRow& row = distribution[i];
        DistributionEntry& entry = record.distribution[i];
        visitDistributionFields(entry, [&](DistributionField field, auto& value) {
            store(value, row[field], fieldInfo(field));
        });
        // The flag records only whether the FriendlyName cell is non-empty.
        entry.checkFriendlyName = row[DistributionField::FriendlyName].empty() ? 0 : 1;
    }

    slots = std::min(mailboxes.size(), ConfigRecord::kSlots);
    for (std::size_t i = 0; i < slots; ++i) {
        const MailboxRow& row = mailboxes[i];
        visitMailboxFields(record.mailboxes[i], [&](MailboxField field, auto& value) {
            store(value, row[field], fieldInfo(field));
        });
    }
    return record;
}

Settings ConfigDialogRows::toSettings() const {
    Settings settings;
    settings.record() = toRecord();
    settings.gateway = gateway;
    std::set<MailboxKey> seen;
    // Only slots that have both a mailbox row and a settings entry are considered, and blank
    // servers are skipped. When two slots share a key, the first slot's settings are kept and
    // later ones are dropped.
    const std::size_t slots =
        std::min({mailboxes.size(), mailboxSettings.size(), ConfigRecord::kSlots});
    for (std::size_t i = 0; i < slots; ++i) {
        const MailboxEntry& entry = settings.record().mailboxes[i];
        if (entry.server.empty()) continue;
        const MailboxKey key = MailboxKey::of(entry);
        if (seen.insert(key).second) settings.mailboxes.set(key, mailboxSettings[i]);
    }
    return settings;
}

ConfigDialogRows ConfigDialogRows::fromSettings(const Settings& settings) {
    const ConfigRecord& record = settings.record();
    ConfigDialogRows rows;
    // Values 0 to 2 map to a ConnectionType, and anything higher leaves the connection unset,
    // which toRecord then stores as DialUp.
    if (record.connectionType <= 2) {
        rows.connection = static_cast<ConnectionType>(record.connectionType);
    } else {
        rows.connection.reset();
    }
    rows.checkInterval = record.checkInterval;
    rows.retryInterval = record.retryInterval;
    rows.smtpServer = std::string(record.smtpServer.view());
    rows.dialupUser = std::string(record.dialupUser.view());
    rows.dialupPassword = std::string(record.dialupPassword.view());
    rows.dialupEntry = std::string(record.dialupEntry.view());
    rows.gateway = settings.gateway;

    // Rows stop at the first entry with an empty received address; mailboxes likewise stop at the
    // first empty server. Entries after such a gap are not shown.
    for (const DistributionEntry& entry : record.distribution) {
        if (entry.receivedEmail.empty()) break;
        DistributionRow& row = rows.distribution.emplace_back();
        visitDistributionFields(
            entry, [&](DistributionField field, const auto& value) { row[field] = shown(value); });
    }
    for (const MailboxEntry& entry : record.mailboxes) {
        if (entry.server.empty()) break;
        MailboxRow& row = rows.mailboxes.emplace_back();
        visitMailboxFields(
            entry, [&](MailboxField field, const auto& value) { row[field] = shown(value); });
        // Keeps mailboxSettings parallel to mailboxes, one entry per row, because toSettings
        // indexes the two together.
        rows.mailboxSettings.push_back(settings.mailboxes.find(entry));
    }
    return rows;
}
