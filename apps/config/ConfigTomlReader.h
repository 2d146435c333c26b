// ConfigTomlReader: builds a configuration record from the readable TOML document that
// ConfigTomlWriter writes (or a person edits), checking every field on the way.
//
// Checks: unknown keys, value types, the byte length of every text field (what its slot in
// VLQRIN.CFG holds), upper case where the configuration dialog forces it (distribution entries,
// mailbox recipients), ports of the SMTP and POP3 server texts (1 to 65535), intervals below
// 24 hours, mode and connection labels, at most 128 mailboxes and 128 distribution entries, a
// fall-back recipient and an explicit `delete_after_download` for every mailbox that has a server,
// no CR or LF in a password (it would split the command that sends it), no NUL in any text.
// Every fault is collected with its line and field; a record is produced only when there is none.
//
// Passwords: a mailbox without a `password` key keeps the password of the stored mailbox with the
// same server and user name (the same slot first, else the first such slot); when there is no such
// mailbox that is an error, never an empty password. A missing `dialup_password` keeps the stored
// one. The settings beside VLQRIN.CFG (GatewaySettings.h, MailboxSettings.h) are read row by row of
// their tables, each checked by its kind and rule (SettingValues.h): those of a group under
// [connection] or under a mailbox take their defaults when left out, a group of its own ([alerts])
// that the document leaves out keeps its stored settings, and a secret (a client secret) left out
// keeps the stored secret of the same mailbox as a password is kept. A mailbox that signs in with
// OAuth2 may have an empty or no password; its sign-in is checked by SignInCheck. Two slots that
// name the same mailbox on the same server must agree on every setting of the mailbox. The
// `connection` table, its `type` and a non-blank `smtp_server` are required (an empty document is
// not a configuration); its other keys, when missing, take the dialog's defaults. A plain object
// used by one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/config/ConfigTomlError.h"
#include "engine/config/Settings.h"

class ConfigTomlReader {
public:
    // `stored` is the work folder's settings now (their passwords and secrets are kept, and the
    // groups the document leaves out), or null when there is no configuration.
    explicit ConfigTomlReader(const Settings* stored) : stored_(stored) {}

    // The settings, or null when errors() is not empty.
    std::unique_ptr<Settings> read(std::string_view document);
    const std::vector<ConfigTomlError>& errors() const { return errors_; }

private:
    const Settings* stored_;
    std::vector<ConfigTomlError> errors_;
};
