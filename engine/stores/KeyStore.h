// KeyStore: one line store (a UIDL or message-id store) held in memory, so that a download
// session reads it once, looks keys up in constant time and writes it once at its end.
//
// The bytes at rest are those of LineStore: one key per line through the text-mode translation,
// newest first; only lines ended by LF count, so a last line without one is neither found nor
// kept. A key stored twice stays twice, as it would after one update per key.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/files/FileSystem.h"

class KeyStore {
public:
    KeyStore() = default;
    // The lookup set points into the keys: a copy would point into another store's. A move
    // keeps the keys where they are.
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;
    KeyStore(KeyStore&&) = default;
    KeyStore& operator=(KeyStore&&) = default;

    // Reads the store; empty when there is no file. The open's error when the file exists but
    // cannot be read: a store written from an empty copy would lose its lines.
    Status load(FileSystem& files, const std::string& path);

    bool contains(std::string_view key) const;

    // Puts `key` at the head, in memory. A corruption, with nothing changed, for a key holding an
    // LF: it could never be found and would add lines (`path` names the store in the reason).
    Status add(std::string_view key, const std::string& path);

    // True when keys were added since the load or the last save.
    bool changed() const { return changed_; }

    // Replaces the file by its newest `keep` keys in one atomic step: written whole under
    // `tempPath` and synced, renamed over `path`, then the folder's names synced, so the store is
    // never missing, empty or half-written, even after a power cut. On a failure before the rename
    // no temporary file stays behind and the file keeps its old lines.
    Status save(FileSystem& files, const std::string& path, const std::string& tempPath,
                std::size_t keep);

private:
    // Oldest first, so that a new key goes to the back; a deque keeps its strings in place, so
    // the lookup set may view them.
    std::deque<std::string> keys_;
    std::unordered_set<std::string_view> lookup_;
    bool changed_ = false;
};
