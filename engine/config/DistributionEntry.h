// DistributionEntry: one slot (517 bytes on disk) of the configuration's distribution list.
//
// Maps an address a message was sent to (`receivedEmail`, the key; empty ends the list) onto a
// local recipient and an alternate one. Texts are kept in upper case by the configuration dialog.
// A plain record inside ConfigRecord; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/text/FixedText.h"

struct DistributionEntry {
    static constexpr std::size_t kSize = 517;

    std::uint8_t checkFriendlyName = 0;  // 1: the display name must match as well
    FixedText<129> friendlyName;
    FixedText<129> receivedEmail;
    FixedText<129> recipient;
    FixedText<129> alternateRecipient;

    friend bool operator==(const DistributionEntry&, const DistributionEntry&) = default;
};
