/*
 * Builds the sandbox's gateway configuration in memory and writes it into a work folder, along
 * with a senders file naming one refused sender. makeMailboxes supplies the three mailbox names
 * with fresh random passwords. write() pairs those mailboxes by position with a fixed table of
 * server slots, fills three distribution-list entries, saves the record through Settings and then
 * writes the senders file. The ports are formatted into every server address as they stand, so the
 * caller sets them from the started servers before calling write().
 */
#include "sandbox/SandboxConfig.h"

#include <memory>
#include <random>

#include "engine/config/ConfigRecord.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/Settings.h"
#include "engine/files/TextFileWriter.h"

namespace {

std::string RandomPassword() {
    // The set holds 32 characters; sizeof also counts the terminating NUL, hence the minus one.
    // Each of the 16 draws picks one character by remainder.
    static constexpr char kLetters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) password += kLetters[random() % (sizeof(kLetters) - 1)];
    return password;
}

void AddListEntry(ConfigRecord& record, std::size_t slot, const char* receivedEmail,
                  const char* friendlyName, const char* recipient, const char* alternate) {
    DistributionEntry& entry = record.distribution[slot];
    entry.receivedEmail.assign(receivedEmail);
    entry.friendlyName.assign(friendlyName);
    // The friendly name is compared only when one is given, so SUPPORT gets 1 and SALES and INFO
    // get 0.
    entry.checkFriendlyName = entry.friendlyName.empty() ? 0 : 1;
    entry.recipient.assign(recipient);
    entry.alternateRecipient.assign(alternate);
}

}  // namespace

std::vector<SandboxMailbox> SandboxConfig::makeMailboxes() {
    return {
        {"office", RandomPassword()}, {"anna", RandomPassword()}, {"support", RandomPassword()}};
}

bool SandboxConfig::write(const WorkFolder& folder, std::string& error) const {
    auto record = std::make_unique<ConfigRecord>();
    record->connectionType = static_cast<std::uint32_t>(ConnectionType::Lan);
    record->smtpServer.assign("127.0.0.1:" + std::to_string(smtpPort));
    record->checkInterval = ConfigTime::fromHms(0, 1, 0);
    record->retryInterval = ConfigTime::fromHms(0, 0, 30);

    // The first entry's domain is the marker the stamp modes look for (@EXAMPLE.COM).
    AddListEntry(*record, 0, "SALES@EXAMPLE.COM", "", "ANNA@OFFICE.LAN", "");
    AddListEntry(*record, 1, "INFO@EXAMPLE.COM", "", "BEN@OFFICE.LAN", "CARLA@OFFICE.LAN");
    AddListEntry(*record, 2, "SUPPORT@EXAMPLE.COM", "HELP DESK", "DAVID@OFFICE.LAN", "");

    struct Slot {
        std::string server;
        DistributionMode mode;
        const char* recipient;
        const char* alternate;
        bool deleteAfterDownload;
        int maxSizeKb;
    };
    const std::string local = "127.0.0.1:";
    // The sandbox's Dovecot presents a certificate of its own throw-away authority.
    const Slot slots[] = {
        {local + std::to_string(pop3Port), DistributionMode::ToCcBccHeader, "POSTMASTER@OFFICE.LAN",
         "", false, 16},
        {local + std::to_string(pop3sPort) + "/ssl/novalidate-cert",
         DistributionMode::ReceivedHeaderUseList, "ANNA@OFFICE.LAN", "", true, 0},
        {local + std::to_string(pop3Port) + "/tls/novalidate-cert", DistributionMode::Default,
         "POSTMASTER@OFFICE.LAN", "ADMIN@OFFICE.LAN", true, 0},
    };
    // The loop stops at the shorter of the two lists. With makeMailboxes' three names, office gets
    // plain POP3 with maxSize 16, anna gets POP3S and support gets STLS; any further mailbox would
    // get no entry.
    for (std::size_t i = 0; i < mailboxes.size() && i < std::size(slots); ++i) {
        MailboxEntry& entry = record->mailboxes[i];
        entry.enabled = 1;
        entry.server.assign(slots[i].server);
        entry.mailbox.assign(mailboxes[i].name);
        entry.password.assign(mailboxes[i].password);
        entry.recipient.assign(slots[i].recipient);
        entry.alternateRecipient.assign(slots[i].alternate);
        entry.distributionMode = static_cast<std::uint32_t>(slots[i].mode);
        entry.deleteAfterDownload = slots[i].deleteAfterDownload ? 1 : 0;
        entry.maxSize = slots[i].maxSizeKb;
    }
    // The record is copied into Settings, which does the saving.
    Settings settings;
    settings.record() = *record;
    // The senders file is written only once the settings have been saved, so a failed save leaves
    // it unwritten.
    if (const SettingsSave saved = settings.save(folder); !saved.ok()) {
        error = saved.text();
        return false;
    }
    TextFileWriter senders(folder.fileSystem(), folder.sendersFile(),
                           TextFileWriter::Mode::Truncate);
    // The address goes one per line, in the upper-case form the gateway compares against.
    senders.write(std::string(kRefusedSender) + "\n");
    if (!senders.close().ok()) {
        error = "cannot write " + folder.sendersFile();
        return false;
    }
    return true;
}
