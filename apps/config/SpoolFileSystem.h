// SpoolFileSystem: the file system that holds a work folder's spool and how the gateway makes its
// queue files durable there, as `check` and `status` show it. Reads only; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/files/WorkFolder.h"

namespace SpoolFileSystem {

// That of RCV, or of the work folder before a run has made RCV.
FileSystem::Durability of(const WorkFolder& folder);
// "Spool file system: ext4 (one sync for all files)".
std::string line(const FileSystem::Durability& durability);
// {"name": "ext4", "syncs_each_file": false, "reason": ""}.
nlohmann::json json(const FileSystem::Durability& durability);

}  // namespace SpoolFileSystem
