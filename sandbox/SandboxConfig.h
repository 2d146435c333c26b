// SandboxConfig: the gateway configuration of the sandbox, pointing at its own servers: LAN,
// checks every minute, three mailboxes in three distribution modes (plain POP3, POP3S and STLS),
// a distribution list, a size limit and a refused sender. A plain value; write() puts it into a
// work folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/WorkFolder.h"

struct SandboxMailbox {
    std::string name;      // POP3 user name, and the samples subfolder it is filled from
    std::string password;  // made fresh for each start
};

struct SandboxConfig {
    std::uint16_t pop3Port = 0;
    std::uint16_t pop3sPort = 0;
    std::uint16_t smtpPort = 0;
    std::vector<SandboxMailbox> mailboxes;  // office, anna, support, in configuration order

    // The sender listed in senders.dat (as the gateway compares it: upper case).
    static constexpr const char* kRefusedSender = "OFFERS@BULK-DEALS.EXAMPLE";

    // The three mailboxes with new random passwords.
    static std::vector<SandboxMailbox> makeMailboxes();
    // Writes the settings (VLQRIN.CFG and the files beside it) and senders.dat. False with `error`
    // set on failure.
    bool write(const WorkFolder& folder, std::string& error) const;
};
