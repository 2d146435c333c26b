// StatusCommand: `velquorin-config status`, the gateway's health as the engine last recorded it
// in HEALTH.JSN, judged against the alert settings beside VLQRIN.CFG (gateway.json).
//
// Three forms: a readable table (each active mailbox of the configuration with OK, WARNING or
// CRITICAL and why, the spool, the file system that holds it and how the gateway syncs there, the
// alerts in progress and the last runs); `--json`, the same judgement and the recorded state for
// scripts; `--check`, one line in the manner of a monitoring
// plugin ("VELQUORIN CRITICAL - ...") whose exit status is the level: 0 OK, 1 WARNING, 2
// CRITICAL, 3 UNKNOWN. UNKNOWN: no configuration, no state recorded yet, or a damaged state file.
// The table and --json exit 0, or 2 without a configuration. Reads only; one thread.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/files/WorkFolder.h"

namespace StatusCommand {

enum class Form { Table, Json, Check };

// `now` in seconds since the epoch, `utcOffset` for the times shown.
int run(const WorkFolder& folder, Form form, std::int64_t now, long utcOffset, std::ostream& out,
        std::ostream& err);

}  // namespace StatusCommand
