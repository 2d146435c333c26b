// PrivateFile: the project's own small files of the work folder (the health state, the alert
// settings), read whole and replaced whole.
//
// A file is replaced in one step: its new bytes go to "<name>.tmp" (mode 0600: it may name
// servers and mailboxes), are synced, renamed over the old file, and the folder's names are
// synced, so a reader sees either the old file or the new one, never a part. Any thread; two
// writers of one file must be serialised by their caller.
#pragma once

#include <string>

#include "engine/files/FileSystem.h"
#include "engine/files/Status.h"

namespace PrivateFile {

// The whole file in `bytes`. An I/O error (ENOENT) when there is none.
[[nodiscard]] Status read(FileSystem& files, const std::string& path, std::string& bytes);

// Replaces `path` by `bytes` as described above. On failure the old file is untouched and the
// temporary one removed.
[[nodiscard]] Status replace(FileSystem& files, const std::string& path, const std::string& bytes);

}  // namespace PrivateFile
