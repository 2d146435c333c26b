// MailboxEntry: one slot (592 bytes on disk) of the configuration's POP3 mailboxes.
//
// `server` may carry ":port" and "/ssl" or "/tls"; an empty server marks an unused slot.
// `mailbox` (the POP3 user name) also names the mailbox's stores. The alignment bytes are kept
// so a record reads back and writes out unchanged. A plain record inside ConfigRecord; not
// synchronised.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/text/FixedText.h"

struct MailboxEntry {
    static constexpr std::size_t kSize = 592;

    std::uint8_t enabled = 0;
    FixedText<64> server;
    FixedText<128> mailbox;
    FixedText<128> password;
    FixedText<129> recipient;
    FixedText<129> alternateRecipient;
    std::uint8_t alignment1 = 0;
    std::uint32_t distributionMode = 0;  // a DistributionMode value, possibly out of range
    std::uint8_t deleteAfterDownload = 0;
    std::array<std::uint8_t, 3> alignment2{};
    std::int32_t maxSize = 0;  // kilobytes of 1024 bytes; 0 = no limit

    // Downloaded by a run: enabled, with a server.
    bool isActive() const { return enabled != 0 && !server.empty(); }

    friend bool operator==(const MailboxEntry&, const MailboxEntry&) = default;
};
