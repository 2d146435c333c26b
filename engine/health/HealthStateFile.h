// HealthStateFile: the health state's file in the work folder, "HEALTH.JSN" (WorkFolder::
// healthFile), a JSON document read by every program of the project: the engine writes it after
// each mailbox session and each upload pass, `velquorin-config status` and the service's metrics
// read it.
//
// Written whole through AtomicFile::replacePrivate (temporary name, sync, rename, mode 0600). A
// file that cannot be read as a health state is not an error anybody must mend: load reports it (a
// corruption naming the file) and hands back an empty state, which the next save replaces. Any
// thread; the engine's HealthRecorder serialises its writes.
#pragma once

#include <string>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"
#include "engine/health/HealthState.h"

namespace HealthStateFile {

// The recorded state in `state`. Ok with an empty state when there is no file yet; a corruption
// (and an empty state) when the file is damaged; an I/O error (and an empty state) when it
// cannot be read.
[[nodiscard]] Status load(const WorkFolder& folder, HealthState& state);

// Replaces the file by `state`; on failure the previous file stays.
[[nodiscard]] Status save(const WorkFolder& folder, const HealthState& state);

// The document itself, as save writes it and as `velquorin-config status --json` prints it.
std::string toJson(const HealthState& state);
// False (and `why`) when `text` is not a health state document.
bool fromJson(const std::string& text, HealthState& state, std::string& why);

}  // namespace HealthStateFile
