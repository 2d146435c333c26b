// Writes a work folder's settings as the configuration dialog's save does (Settings::save): the
// record, and the settings beside it (their defaults unless given). For the tests that set up a
// folder with a configuration. Test thread.
#pragma once

#include "engine/config/Settings.h"

inline Status saveSettings(const WorkFolder& folder, const ConfigRecord& record,
                           const MailboxSettingsList& mailboxes = {},
                           const GatewaySettings& gateway = {}) {
    Settings settings;
    settings.record() = record;
    settings.mailboxes = mailboxes;
    settings.gateway = gateway;
    return settings.save(folder).failure;
}

// Replaces the gateway's settings beside the folder's configuration, which must be there and stays
// as it is.
inline Status saveGatewaySettings(const WorkFolder& folder, const GatewaySettings& gateway) {
    Settings settings;
    if (Status loaded = settings.load(folder).record; !loaded.ok()) return loaded;
    settings.gateway = gateway;
    return settings.save(folder).failure;
}
