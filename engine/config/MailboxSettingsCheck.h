// MailboxSettingsCheck: the rules a mailbox's settings must follow before the gateway can use
// them, shared by the TOML reader (velquorin-config check and import) and the mailbox editor.
//
// Every setting follows the rules of its row in the table (its kind, its limit, UTF-8 without
// control characters, its own rule such as no spaces in names, https URLs but for the machine
// itself, a readable CA file; SettingValues.h). Beyond them, the sign-in's: an OAuth2 method needs
// a client id; a custom one its token URL, its scope and an authorize or a device code URL; a
// Microsoft app-only one its client secret and the office's own tenant. A tenant belongs to
// Microsoft methods only and is common, organizations, consumers, a GUID or a domain name. The
// password method takes no other sign-in setting. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "engine/config/MailboxSettings.h"

struct MailboxSettingFault {
    enum class Kind {
        Missing,  // the field is empty but needed
        Invalid,  // the field holds what cannot be used
    };
    MailboxSetting field;
    Kind kind;
    // Why, without the field's name: the reader and the editor each name the field their way.
    std::string reason;
};

// Every fault of `settings`, in table order of their settings; empty when they can be used.
std::vector<MailboxSettingFault> checkMailboxSettings(const MailboxSettings& settings);
