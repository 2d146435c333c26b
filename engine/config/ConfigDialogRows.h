// ConfigDialogRows: what the configuration dialog's pages show, as plain texts, and the two
// conversions between these rows and a ConfigRecord.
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
#include "engine/config/SignInField.h"
#include "engine/config/SignInSettings.h"
#include "engine/config/TrustField.h"
#include "engine/config/TrustSettings.h"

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
    // The CA file of every mailbox that names none (TrustField.h); empty: none.
    std::string caFile;

    // The cells of the distribution list and of the mailbox list, by field (see ConfigField.h).
    using DistributionRow = FieldRow<DistributionField>;
    using MailboxRow = FieldRow<MailboxField>;
    std::vector<DistributionRow> distribution;  // in slot order
    std::vector<MailboxRow> mailboxes;          // in slot order, which is the download order
    // The sign-in of each mailbox row, at the same index (a row without one signs in with its
    // password). The method's cell is its label; an unknown label counts as the password.
    using SignInRow = FieldRow<SignInField>;
    std::vector<SignInRow> signIns;
    // The CA file of each mailbox row, at the same index; empty: the default.
    using TrustRow = FieldRow<TrustField>;
    std::vector<TrustRow> trust;

    // The record saved by Save & Exit: zero-filled, then filled from the rows (at most 128 of
    // each list; texts cut to their fields' limits; checkFriendlyName set exactly when the
    // friendly name is not empty; the domain and reserved bytes stay zero).
    ConfigRecord toRecord() const;

    // The sign-in settings saved with that record: each mailbox row's that does not use the
    // password, keyed by the server text and user name `record` (toRecord's result) stores for
    // that row. When two rows name the same mailbox on the same server, the first one's count.
    SignInList toSignIns(const ConfigRecord& record) const;

    // The TLS settings saved with that record: the default CA file, and each mailbox row's own,
    // keyed as toSignIns keys the sign-in settings (the first of two rows of one mailbox counts).
    TrustSettings toTrust(const ConfigRecord& record) const;

    // The rows a loaded record shows: each list up to its first unused slot (empty receivedEmail,
    // empty server), each mailbox with its settings from `signIns` and its CA file from `trust`.
    static ConfigDialogRows fromRecord(const ConfigRecord& record, const SignInList& signIns = {},
                                       const TrustSettings& trust = {});

    // One mailbox's sign-in as a row of cells and back.
    static SignInRow signInRow(const SignInSettings& settings);
    static SignInSettings signInSettings(const SignInRow& row);
};
