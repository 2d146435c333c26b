// AlertSettings: when the gateway counts as unwell and whom it tells, and the file that keeps
// them, "ALERTS.JSN" beside the configuration (WorkFolder::alertSettingsFile), written by
// `velquorin-config import` from the TOML table [alerts] and read by the engine at each check, so
// a change takes effect without a restart.
//
// One table, kAlertKeys, names each setting once for the file, the TOML and the help text. A
// plain value; the file functions are safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

struct AlertSettings {
    // Where alert and "recovered" mails go, through the office SMTP server; empty: none are sent
    // (the conditions are still shown and logged).
    std::string postmaster;
    // A mailbox is CRITICAL after this many failed sessions in a row (WARNING from the first).
    // For each of the three numbers, 0 turns its check off.
    int failuresInARow = 3;
    // ... or when no session has succeeded for this many hours.
    int hoursWithoutSuccess = 24;
    // The spool is CRITICAL when a message has waited in RCV this many minutes (WARNING from
    // half of it).
    int rcvWaitMinutes = 60;
    // Mail filed under FAILED makes the spool WARNING and raises an alert.
    bool failedMail = true;

    friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};

// The keys of [alerts] and of the file, in the order they are written, with their meaning.
struct AlertKey {
    std::string_view key;
    std::string_view help;
};
inline constexpr std::array<AlertKey, 5> kAlertKeys = {{
    {"postmaster", "the address that receives alert and \"recovered\" mails"},
    {"failures_in_a_row", "failed sessions in a row before a mailbox is CRITICAL"},
    {"hours_without_success", "hours without a successful session before a mailbox is CRITICAL"},
    {"rcv_wait_minutes", "minutes a message may wait in RCV before the spool is CRITICAL"},
    {"failed_mail", "whether mail filed under FAILED raises an alert"},
}};

namespace AlertSettingsFile {

// The settings in the file; the defaults, ok, when there is none; the defaults and a corruption
// when it is damaged.
[[nodiscard]] Status load(const WorkFolder& folder, AlertSettings& settings);
// Replaces the file (temporary name, sync, rename, mode 0600).
[[nodiscard]] Status save(const WorkFolder& folder, const AlertSettings& settings);
// Whether the folder has the file at all (export writes [alerts] only then).
bool exists(const WorkFolder& folder);

}  // namespace AlertSettingsFile
