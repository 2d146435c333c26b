#include "engine/config/ConfigFile.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/files/AtomicFile.h"
#include "engine/files/TextFileReader.h"
#include "engine/text/TextMode.h"

namespace {

constexpr mode_t kOwnerOnly = 0600;

using Image = std::vector<std::uint8_t>;

// Why a configuration that read as `got` record bytes cannot be used: the file's size, what a
// whole one holds and, when there is one, the backup to go back to.
Status damaged(const WorkFolder& folder, std::size_t got) {
    FileSystem& files = folder.fileSystem();
    FileSystem::FileInfo info;
    std::string size = files.stat(folder.configFile(), FileSystem::Links::Follow, info).ok()
                           ? std::to_string(info.size)
                           : "?";
    std::string what = "not a whole configuration: the file has " + size + " bytes, which hold " +
                       std::to_string(got) + " of the " + std::to_string(ConfigRecord::kSize) +
                       " bytes of a configuration";
    FileSystem::FileInfo backup;
    if (files.stat(folder.configBackupFile(), FileSystem::Links::Follow, backup).ok() &&
        backup.kind == FileSystem::Kind::Regular) {
        what += "; the previous configuration is VLQRIN.BAK in the same folder";
    }
    return Status::corruption(folder.configFile(), std::move(what));
}

// Reads the record's bytes into `image` (kSize bytes, zero-filled first). An I/O error when the
// file cannot be opened for update, a corruption when it ends before the record does; `image`
// is then all zero.
Status readImage(const WorkFolder& folder, Image& image) {
    image.assign(ConfigRecord::kSize, 0);
    TextFileReader file(folder.fileSystem(), folder.configFile(),
                        TextFileReader::Access::ReadWrite);
    if (!file.isOpen()) return file.openStatus();
    const std::size_t got = file.read(reinterpret_cast<char*>(image.data()), image.size());
    if (got == image.size()) return {};
    image.assign(ConfigRecord::kSize, 0);
    return damaged(folder, got);
}

}  // namespace

Status loadConfig(const WorkFolder& folder, ConfigRecord& record) {
    Image image;
    Status read = readImage(folder, image);
    record.decode(std::span<const std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    return read;
}

void loadConfigForEdit(const WorkFolder& folder, ConfigRecord& record) {
    if (!loadConfig(folder, record).ok()) record = ConfigRecord::defaults();
}

std::string configFileBytes(const ConfigRecord& record) {
    Image image(ConfigRecord::kSize);
    record.encode(std::span<std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    return TextMode::encode(
        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

Status keepConfigBackup(const WorkFolder& folder) {
    FileSystem& files = folder.fileSystem();
    Image previous;
    if (readImage(folder, previous).isCorruption()) return {};
    // A copy, so that VLQRIN.CFG stays in place until the new file replaces it. It may fail for
    // want of an earlier file; the new file's own rename is what counts.
    std::string bytes;
    constexpr std::size_t kLargest = 2 * ConfigRecord::kSize + 1024;
    if (AtomicFile::read(files, folder.configFile(), kLargest, bytes).ok()) {
        (void)AtomicFile::replace(files, folder.configBackupFile(),
                                  WorkFolder::temporaryFile(folder.configBackupFile()), bytes,
                                  kOwnerOnly);
    }
    return {};
}
