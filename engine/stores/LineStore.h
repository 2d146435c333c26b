// LineStore: the lookup in one of the gateway's line files (the refused-sender list; the UIDL
// and message-id stores, which KeyStore reads and writes whole).
//
// One key per line, stored through the text-mode translation, newest first. Only lines ended by
// LF count: a last line without one is never matched and an update drops it. Nothing is cached;
// each call reads the file again. Callers serialise their use of one file (the POP3 worker is the
// only user).
#pragma once

#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"

class LineStore {
public:
    // True when `key` is one of the file's lines (whole line, byte for byte); false when the file
    // cannot be opened.
    static bool contains(FileSystem& files, const std::string& path, std::string_view key);
};
