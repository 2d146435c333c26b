#include "engine/stores/KeyStore.h"

#include <cerrno>

#include "engine/files/AtomicFile.h"
#include "engine/files/TextFileReader.h"
#include "engine/text/TextMode.h"

namespace {

// As any data file of the work folder: the umask decides.
constexpr mode_t kStoreMode = 0666;

}  // namespace

Status KeyStore::load(FileSystem& files, const std::string& path) {
    keys_.clear();
    lookup_.clear();
    changed_ = false;
    TextFileReader store(files, path);
    if (!store.isOpen()) {
        return store.openStatus().errorNumber() == ENOENT ? Status() : store.openStatus();
    }
    std::string line;
    while (store.readLine(line) == TextFileReader::LineResult::Line) {
        keys_.push_front(std::move(line));
        lookup_.insert(keys_.front());
        line.clear();
    }
    return {};
}

bool KeyStore::contains(std::string_view key) const {
    return lookup_.contains(key);
}

Status KeyStore::add(std::string_view key, const std::string& path) {
    if (key.find('\n') != std::string_view::npos) {
        return Status::corruption(path, "a key holding a line feed cannot be stored");
    }
    keys_.emplace_back(key);
    lookup_.insert(keys_.back());
    changed_ = true;
    return {};
}

Status KeyStore::save(FileSystem& files, const std::string& path, const std::string& tempPath,
                      std::size_t keep) {
    std::string text;
    std::size_t written = 0;
    for (auto key = keys_.rbegin(); key != keys_.rend() && written < keep; ++key, ++written) {
        text.append(*key);
        text.push_back('\n');
    }
    // The new bytes are on the disk before their name replaces the old store's: a power cut then
    // leaves the old store or the new one, never an empty one. Whatever fails, no temporary file
    // stays behind.
    Status status =
        AtomicFile::writeTemporaryUnderUmask(files, tempPath, TextMode::encode(text), kStoreMode);
    if (status.ok()) status = AtomicFile::commit(files, tempPath, path);
    if (!status.ok()) return status;
    changed_ = false;
    return {};
}
