#include "engine/config/ConfigDialogRows.h"

#include <algorithm>
#include <string_view>

#include "engine/config/DistributionMode.h"
#include "engine/text/DecimalText.h"

namespace {
constexpr std::string_view kYes = "Yes";
constexpr std::string_view kNo = "No";
}  // namespace

ConfigRecord ConfigDialogRows::toRecord() const {
    ConfigRecord record;
    record.connectionType = static_cast<std::uint32_t>(connection.value_or(ConnectionType::DialUp));
    record.checkInterval = checkInterval;
    record.retryInterval = retryInterval;
    record.smtpServer.assign(smtpServer, 63);
    record.dialupUser.assign(dialupUser, 127);
    record.dialupPassword.assign(dialupPassword, 127);
    record.dialupEntry.assign(dialupEntry, 259);

    std::size_t slots = std::min(distribution.size(), ConfigRecord::kSlots);
    for (std::size_t i = 0; i < slots; ++i) {
        const DistributionRow& row = distribution[i];
        DistributionEntry& entry = record.distribution[i];
        entry.receivedEmail.assign(row.receivedEmail, 128);
        entry.friendlyName.assign(row.friendlyName, 128);
        entry.recipient.assign(row.recipient, 128);
        entry.alternateRecipient.assign(row.alternateRecipient, 128);
        entry.checkFriendlyName = row.friendlyName.empty() ? 0 : 1;
    }

    slots = std::min(mailboxes.size(), ConfigRecord::kSlots);
    for (std::size_t i = 0; i < slots; ++i) {
        const MailboxRow& row = mailboxes[i];
        MailboxEntry& entry = record.mailboxes[i];
        entry.enabled = row.enabled == kYes ? 1 : 0;
        entry.server.assign(row.server, 63);
        entry.mailbox.assign(row.mailbox, 127);
        entry.password.assign(row.password, 127);
        entry.recipient.assign(row.recipient, 128);
        entry.alternateRecipient.assign(row.alternateRecipient, 128);
        entry.deleteAfterDownload = row.deleteAfterDownload == kYes ? 1 : 0;
        entry.maxSize = DecimalText::leadingDigits(row.maxSize);
        entry.distributionMode = distributionModeFromLabel(row.distributionMode);
    }
    return record;
}

ConfigDialogRows ConfigDialogRows::fromRecord(const ConfigRecord& record) {
    ConfigDialogRows rows;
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

    for (const DistributionEntry& entry : record.distribution) {
        if (entry.receivedEmail.empty()) break;
        rows.distribution.push_back(
            {std::string(entry.receivedEmail.view()), std::string(entry.friendlyName.view()),
             std::string(entry.recipient.view()), std::string(entry.alternateRecipient.view())});
    }
    for (const MailboxEntry& entry : record.mailboxes) {
        if (entry.server.empty()) break;
        MailboxRow row;
        row.enabled = entry.enabled ? kYes : kNo;
        row.server = entry.server.view();
        row.mailbox = entry.mailbox.view();
        row.password = entry.password.view();
        row.recipient = entry.recipient.view();
        row.alternateRecipient = entry.alternateRecipient.view();
        row.deleteAfterDownload = entry.deleteAfterDownload ? kYes : kNo;
        row.maxSize = std::to_string(entry.maxSize);
        row.distributionMode = distributionModeLabel(entry.distributionMode);
        rows.mailboxes.push_back(std::move(row));
    }
    return rows;
}
