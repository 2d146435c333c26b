// ConfigDialogRows: what the configuration dialog's pages show, as plain texts and values, and the
// two conversions between these rows and the Settings they are saved as.
//
// The dialog only supplies and displays rows; the rules for turning them into a record (cell
// limits from the field tables, "Yes" flags, the size's leading digits, mode labels) live here.
// Plain values, used on the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/config/ConfigTime.h"
#include "engine/config/DistributionField.h"
#include "engine/config/MailboxField.h"
#include "engine/config/Settings.h"

struct ConfigDialogRows {
    // The cell of a flag that is set, and of one that is not; any other text counts as not set.
    static constexpr std::string_view kYes = "Yes";
    static constexpr std::string_view kNo = "No";

    // The checked connection option; none for a stored value the dialog has no option for.
    std::optional<ConnectionType> connection = ConnectionType::DialUp;
    ConfigTime checkInterval;
    ConfigTime retryInterval;
    std::string smtpServer;
    std::string dialupUser;
    std::string dialupPassword;
    std::string dialupEntry;
    // The settings of the whole gateway beside VLQRIN.CFG (GatewaySettings.h).
    GatewaySettings gateway;

    // The cells of the distribution list and of the mailbox list, by field (see ConfigField.h).
    using DistributionRow = FieldRow<DistributionField>;
    using MailboxRow = FieldRow<MailboxField>;
    std::vector<DistributionRow> distribution;  // in slot order
    std::vector<MailboxRow> mailboxes;          // in slot order, which is the download order
    // The settings of each mailbox row beside VLQRIN.CFG (MailboxSettings.h), at the same index; a
    // row without one has the defaults.
    std::vector<MailboxSettings> mailboxSettings;

    // The record saved by Save & Exit: zero-filled, then filled from the rows (at most 128 of
    // each list; texts cut to their fields' limits; checkFriendlyName set exactly when the
    // friendly name is not empty; the domain and reserved bytes stay zero).
    ConfigRecord toRecord() const;

    // Everything Save & Exit stores: that record, the gateway's settings, and each mailbox row's
    // settings keyed by the server text and user name the record stores for that row (a row without
    // a server keeps none; of two rows that name the same mailbox, the first one's count).
    Settings toSettings() const;

    // The rows loaded settings show: each list up to its first unused slot (empty receivedEmail,
    // empty server), each mailbox with its settings.
    static ConfigDialogRows fromSettings(const Settings& settings);
};
