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
// one. A mailbox that signs in with OAuth2 (`signin`, see SignInField.h) may have an empty or no
// password; its settings are checked by SignInCheck, and a missing `oauth_client_secret` keeps the
// stored secret of the same mailbox as a password is kept. Two slots that name the same mailbox on
// the same server must agree on its sign-in, and on its CA file (`ca_file`: readable, absolute,
// PEM; CaFileCheck.h). The `connection` table, its `type` and a non-blank `smtp_server` are
// required (an empty document is not a configuration); its other keys, when missing, take the
// dialog's defaults. A plain object used by one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/config/ConfigTomlError.h"
#include "engine/config/ConfigRecord.h"
#include "engine/config/SignInSettings.h"
#include "engine/config/TrustSettings.h"

class ConfigTomlReader {
public:
    // `stored` is the configuration currently in the work folder (its passwords are kept), or null
    // when there is none; `storedSignIns` its sign-in settings (their client secrets are kept).
    explicit ConfigTomlReader(const ConfigRecord* stored, const SignInList* storedSignIns = nullptr)
        : stored_(stored), storedSignIns_(storedSignIns) {}

    // The record, or null when errors() is not empty.
    std::unique_ptr<ConfigRecord> read(std::string_view document);
    const std::vector<ConfigTomlError>& errors() const { return errors_; }
    // The sign-in settings of the document's mailboxes, after a read without errors.
    const SignInList& signIns() const { return signIns_; }
    // The CA files of the document (`ca_file` under [connection], the default, and under each
    // mailbox, its own; see TrustField.h), after a read without errors.
    const TrustSettings& trust() const { return trust_; }

private:
    const ConfigRecord* stored_;
    const SignInList* storedSignIns_;
    std::vector<ConfigTomlError> errors_;
    SignInList signIns_;
    TrustSettings trust_;
};
