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
    static Status prepend(FileSystem& files, const std::string& path, const std::string& tempPath,
                          std::string_view key, std::size_t keep);
};
