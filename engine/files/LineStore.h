// LineStore: the lookup and the update of the gateway's line files (UIDL and message-id stores,
// the refused-sender list).
//
// One key per line, stored through the text-mode translation, newest first. Only lines ended by
// LF count: a last line without one is never matched and an update drops it. Nothing is cached;
// each call reads the file again. Callers serialise their use of one file (the POP3 worker is the
// only user).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/FileSystem.h"

class LineStore {
public:
    // True when `key` is one of the file's lines (whole line, byte for byte); false when the file
    // cannot be opened.
    static bool contains(FileSystem& files, const std::string& path, std::string_view key);

    // Rewrites the store with `key` as its first line followed by at most `keep` - 1 of its
    // current lines, through `tempPath` and an atomic rename, so the store is never missing or
    // half-written. When the temporary file cannot be written or renamed (an I/O error), or
    // `key` holds an LF (a corruption: it could never be found and would add lines), the store
    // stays as it was.
    // A store that exists but cannot be opened is an error too: rewriting it would lose its
    // lines.
    static Status prepend(FileSystem& files, const std::string& path, const std::string& tempPath,
                          std::string_view key, std::size_t keep);

    // Rewrites the store without the lines equal to one of `keys`, the same way; ok with nothing
    // done when there is no store or none of its lines is one of them.
    static Status remove(FileSystem& files, const std::string& path, const std::string& tempPath,
                         const std::vector<std::string>& keys);
};
