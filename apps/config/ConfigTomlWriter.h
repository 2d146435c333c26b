// ConfigTomlWriter: the configuration record as a readable TOML document.
//
// One table `connection` (connection and schedule), then every used slot of `mailboxes` and of
// `distribution` in slot order, up to the last slot that is not all zero (an unused slot between
// used ones is written too, so the slots keep their numbers). Fields the configuration dialog
// derives or never shows (`check_friendly_name`, `dialup_domain`) are written only when they
// differ from what the dialog would store, so that ConfigTomlReader rebuilds the record byte
// for byte. The settings beside VLQRIN.CFG follow their tables (GatewaySettings.h,
// MailboxSettings.h), each written where it differs from its default: those of [connection] last
// in it, a mailbox's after its fields; a group of its own ([alerts]) is written whole, after the
// lists, when one of its settings differs from its default. A secret (a client secret) follows the
// passwords' rule. Pure function of its input; any thread.
#pragma once

#include <string>

#include "engine/config/Settings.h"

class ConfigTomlWriter {
public:
    enum class Passwords {
        Omit,     // left out (an empty password is still written: it holds no secret)
        Include,  // written in the clear
        Mask,     // shown as "********" when set; the document is then for reading only
    };

    // Passwords and secrets alike follow `passwords`.
    static std::string write(const Settings& settings, Passwords passwords);
};
