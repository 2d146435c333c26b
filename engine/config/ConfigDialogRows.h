// ConfigDialogRows: what the configuration dialog's pages show, as plain texts, and the two
// conversions between these rows and a ConfigRecord.
//
// The dialog only supplies and displays rows; the rules for turning them into a record (cell
// limits, "Yes" flags, the size's leading digits, mode labels) live here. Plain values, used on
// the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/config/ConfigTime.h"

struct ConfigDialogRows {
    // The checked connection option; none for a stored value the dialog has no option for.
    std::optional<ConnectionType> connection = ConnectionType::DialUp;
    ConfigTime checkInterval;
    ConfigTime retryInterval;
    std::string smtpServer;
    std::string dialupUser;
    std::string dialupPassword;
    std::string dialupEntry;

    struct DistributionRow {
        std::string receivedEmail;
        std::string friendlyName;
        std::string recipient;
        std::string alternateRecipient;
        bool operator==(const DistributionRow&) const = default;
    };
    // The cells of the mailbox list, as shown: "Yes"/"No", texts, the size in decimal and the
    // mode's label.
    struct MailboxRow {
        std::string enabled;
        std::string server;
        std::string mailbox;
        std::string password;
        std::string recipient;
        std::string alternateRecipient;
        std::string deleteAfterDownload;
        std::string maxSize;
        std::string distributionMode;
        bool operator==(const MailboxRow&) const = default;
    };
    std::vector<DistributionRow> distribution;  // in slot order
    std::vector<MailboxRow> mailboxes;          // in slot order, which is the download order

    // The record saved by Save & Exit: zero-filled, then filled from the rows (at most 128 of
    // each list; texts cut to their fields' limits; checkFriendlyName set exactly when the
    // friendly name is not empty; the domain and reserved bytes stay zero).
    ConfigRecord toRecord() const;

    // The rows a loaded record shows: each list up to its first unused slot (empty receivedEmail,
    // empty server).
    static ConfigDialogRows fromRecord(const ConfigRecord& record);
};
