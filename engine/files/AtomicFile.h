// AtomicFile: replacing a small file of the work folder as a whole, so that a reader (or a crash)
// finds either the old bytes or the new ones, never a mix or nothing.
//
// The bytes go to `tempPath` (created with `permissions`, which are then set exactly, whatever
// the umask or an earlier file had), are flushed to the disk, and the temporary file is renamed
// over `path`; then the folder's names are flushed. For the engine's own files beside the
// configuration (sign-in settings, tokens). Any thread; callers serialise writes of one file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"

namespace AtomicFile {

// Replaces `path` by `bytes`. On a failure `path` keeps its old bytes (or stays absent), the
// temporary file is removed, and the Status names the step's file and the system's reason.
Status replace(FileSystem& files, const std::string& path, const std::string& tempPath,
               std::string_view bytes, mode_t permissions);

// The two halves of replace, for a writer that puts several files in place together: first each
// one's bytes under its temporary name, flushed to the disk (on a failure the temporary file is
// removed), then each rename, which also flushes the folder's names.
Status writeTemporary(FileSystem& files, const std::string& tempPath, std::string_view bytes,
                      mode_t permissions);
Status commit(FileSystem& files, const std::string& tempPath, const std::string& path);

// writeTemporary for a file whose mode bits the umask decides, as the spool's data files: created
// with `permissions` before the umask, never set exactly.
Status writeTemporaryUnderUmask(FileSystem& files, const std::string& tempPath,
                                std::string_view bytes, mode_t permissions);

// Reads a whole file of at most `limit` bytes into `bytes`. An I/O error when it cannot be read
// (ENOENT when it is absent); a corruption when it is larger than `limit`.
Status read(FileSystem& files, const std::string& path, std::size_t limit, std::string& bytes);

// The engine's own small files beside the configuration (health state, alert settings): read
// whole up to 1 MB, and replaced through "<path>.tmp" with mode 0600, as they may name servers and
// mailboxes.
inline constexpr std::size_t kPrivateFileLimit = 1 << 20;
inline Status readPrivate(FileSystem& files, const std::string& path, std::string& bytes) {
    return read(files, path, kPrivateFileLimit, bytes);
}
inline Status replacePrivate(FileSystem& files, const std::string& path, std::string_view bytes) {
    return replace(files, path, path + ".tmp", bytes, 0600);
}

}  // namespace AtomicFile
