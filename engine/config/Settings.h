// Settings: every setting of the gateway, and the one place that reads and writes their files: the
// record of VLQRIN.CFG, the settings of the whole gateway beside it ("gateway.json") and those of
// each mailbox ("mailboxes.json").
//
// gateway.json holds one object per group of GatewaySettings' table ({ "format": 1, "connection":
// { "ca_file": ... }, "alerts": { ... } }): a group whose every setting has its default is left
// out, any other is written whole. mailboxes.json holds each mailbox that has other than the
// defaults ({ "format": 1, "mailboxes": [ { "server": ..., "mailbox": ..., "signin": ... } ] }),
// with the settings that differ from their defaults; the keys are those of the tables. Both are
// written at every save, even when empty, so that their presence says the older files are gone.
//
// Saving follows one order: the new bytes of every file under its temporary name first, flushed
// to the disk; then the renames: mailboxes.json, gateway.json and VLQRIN.CFG last (the previous
// one becomes VLQRIN.BAK), so that the configuration never names a mailbox whose settings are not
// in place; then the files of earlier versions (signin.json, tls.json, ALERTS.JSN) go. When a
// folder has none of the two side files but has older ones, loading reads those instead (and says
// so); a save, or migrateOlderFiles, replaces them. Files are mode 0600 (they hold passwords and
// client secrets).
//
// The configuration dialog and `velquorin-config import` save with one call each; the engine reads
// the side files at each session, so that a change takes effect at the next one. Not synchronised:
// one Settings per thread; the files are replaced whole, so a reader sees the old or the new ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/config/GatewaySettings.h"
#include "engine/config/MailboxSettings.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// How each part of the settings was read.
struct SettingsLoad {
    Status record;     // VLQRIN.CFG, as loadConfig reads it
    Status gateway;    // gateway.json, or the older files in its place
    Status mailboxes;  // mailboxes.json, or the older files in its place
    // The side settings came from the files of an earlier version; a save replaces them.
    bool fromOlderFiles = false;

    bool ok() const { return record.ok() && gateway.ok() && mailboxes.ok(); }
};

// What a save did: the files it put in place and those it left as they were, and its failure.
struct SettingsSave {
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
    Status failure;

    bool ok() const { return failure.ok(); }
    // For people: the failure, then "written: ...; not written: ..." by file name; empty when ok.
    std::string text() const;
};

// The CA file a mailbox's TLS check trusts besides the system's authorities: its own, else the
// gateway's; empty: none.
std::string caFileFor(const GatewaySettings& gateway, const MailboxSettings& mailbox);

class Settings {
public:
    // The values the configuration dialog starts from: ConfigRecord::defaults() and the defaults
    // of every other setting.
    Settings();
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);
    Settings(Settings&&) noexcept = default;
    Settings& operator=(Settings&&) noexcept = default;
    ~Settings();

    // About 140 KB, kept on the heap.
    ConfigRecord& record() { return *record_; }
    const ConfigRecord& record() const { return *record_; }

    GatewaySettings gateway;
    MailboxSettingsList mailboxes;

    // Reads every file. A part that cannot be read is reported and left as it was before the call
    // (the record all zero, as loadConfig leaves it). A side file that is damaged is never taken as
    // "no settings": its Status is a corruption naming the file.
    SettingsLoad load(const WorkFolder& folder);

    // The side files alone, for the engine's sessions: ok with the defaults when there is none; a
    // corruption (and the defaults) when one is damaged; an I/O error when it cannot be read.
    static Status loadGateway(const WorkFolder& folder, GatewaySettings& gateway);
    static Status loadMailboxes(const WorkFolder& folder, MailboxSettingsList& mailboxes);

    // Writes every file in the order above. On a failure while the temporary files are written,
    // nothing is replaced; on one while they are put in place, the report names the files that
    // are new and those that are not.
    SettingsSave save(const WorkFolder& folder) const;

    // A folder whose side settings are still in the files of an earlier version gets gateway.json
    // and mailboxes.json from them, and loses the older files; VLQRIN.CFG is not touched. Ok and
    // nothing written when there is nothing to migrate. Called once the gateway holds the folder.
    static SettingsSave migrateOlderFiles(const WorkFolder& folder);

private:
    std::unique_ptr<ConfigRecord> record_;
};
