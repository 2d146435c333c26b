// ConfigRecord: every setting of the gateway, the record stored in VLQRIN.CFG.
//
// The on-disk image is 142628 bytes, little-endian, field by field at fixed offsets (encode and
// decode below; the file adds only the newline translation, see ConfigFile.h). The main window
// holds one copy, replaced whole by each load, and the engine only reads it through the
// accessors; the configuration dialog builds a new one from its rows (ConfigDialogRows). A
// plain value of about 140 KB: allocate it on the heap or in a long-lived object. Not
// synchronised; share a copy, not a reference, with worker threads that may outlive a reload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/config/ConfigTime.h"
#include "engine/config/DistributionEntry.h"
#include "engine/config/MailboxEntry.h"
#include "engine/text/FixedText.h"

enum class ConnectionType : std::uint32_t {
    DialUp = 0,        // dial the configured dial-up entry
    ManualDialer = 1,  // wait for a connection made by hand or by another program
    Lan = 2,           // always connected
};

struct ConfigRecord {
    static constexpr std::size_t kSize = 142628;
    static constexpr std::size_t kSlots = 128;

    std::array<DistributionEntry, kSlots> distribution{};
    std::array<MailboxEntry, kSlots> mailboxes{};
    std::uint32_t connectionType = 0;
    FixedText<260> dialupEntry;
    FixedText<128> dialupUser;
    FixedText<128> dialupPassword;
    FixedText<64> dialupDomain;
    FixedText<64> smtpServer;
    ConfigTime checkInterval;
    ConfigTime retryInterval;
    std::array<std::uint8_t, 4> reserved{};

    // The values the configuration dialog starts from when there is no file: dial-up entry
    // "epage", user "Default", SMTP server "smtpserver", checks every hour, retries after 30
    // minutes, empty lists; every other field zero.
    static ConfigRecord defaults();

    // The record's exact byte image.
    void encode(std::span<std::uint8_t, kSize> out) const;
    // Replaces every field from a byte image; any bytes are accepted.
    void decode(std::span<const std::uint8_t, kSize> in);

    // Read-only accessors of the engine. `index` must be below kSlots.
    const MailboxEntry& mailbox(std::size_t index) const { return mailboxes[index]; }
    const DistributionEntry& distributionEntry(std::size_t index) const {
        return distribution[index];
    }
    // The number of distribution entries in use: the slots before the first empty receivedEmail.
    std::size_t distributionCount() const;
    // How the connection is obtained; an unknown stored value acts as DialUp.
    ConnectionType effectiveConnectionType() const;

    friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};
