#include "engine/stores/KeyStore.h"

#include <cerrno>

#include "engine/files/TextFileReader.h"
#include "engine/files/TextFileWriter.h"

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
    TextFileWriter temp(files, tempPath, TextFileWriter::Mode::Truncate);
    if (!temp.isOpen()) return temp.status();
    std::string text;
    std::size_t written = 0;
    for (auto key = keys_.rbegin(); key != keys_.rend() && written < keep; ++key, ++written) {
        text.append(*key);
        text.push_back('\n');
    }
    temp.write(text);
    Status status = temp.close();
    if (status.ok()) status = files.rename(tempPath, path);
    // Whatever failed, no temporary file stays behind; the store keeps its old lines.
    if (!status.ok()) {
        (void)files.unlink(tempPath);
        return status;
    }
    changed_ = false;
    return {};
}
