// ConfigTomlWriter: the configuration record as a readable TOML document.
//
// One table `connection` (connection and schedule), then every used slot of `mailboxes` and of
// `distribution` in slot order, up to the last slot that is not all zero (an unused slot between
// used ones is written too, so the slots keep their numbers). Fields the configuration dialog
// derives or never shows (`check_friendly_name`, `dialup_domain`) are written only when they
// differ from what the dialog would store, so that ConfigTomlReader rebuilds the record byte
// for byte. A mailbox that does not sign in with its password gets its sign-in settings after
// its fields (SignInField.h): `signin` and the texts that are not empty; the client secret
// follows the passwords' rule. A CA file (TrustField.h) is written as `ca_file` where it is set:
// the default last in `connection`, a mailbox's own after its sign-in. Pure function of its input;
// any thread.
#pragma once

#include <string>

#include "engine/config/ConfigRecord.h"
#include "engine/config/SignInSettings.h"
#include "engine/config/TrustSettings.h"

class ConfigTomlWriter {
public:
    enum class Passwords {
        Omit,     // left out (an empty password is still written: it holds no secret)
        Include,  // written in the clear
        Mask,     // shown as "********" when set; the document is then for reading only
    };

    // Passwords and client secrets alike follow `passwords`.
    static std::string write(const ConfigRecord& record, Passwords passwords,
                             const SignInList& signIns = {}, const TrustSettings& trust = {});
};
