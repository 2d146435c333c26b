#include "engine/config/ConfigFile.h"

#include <sys/stat.h>

#include <vector>

#include "engine/text/TextFileReader.h"
#include "engine/text/TextFileWriter.h"

namespace {
constexpr mode_t kOwnerOnly = 0600;
}

Status loadConfig(const WorkFolder& folder, ConfigRecord& record) {
    std::vector<std::uint8_t> image(ConfigRecord::kSize, 0);
    TextFileReader file(folder.fileSystem(), folder.configFile(),
                        TextFileReader::Access::ReadWrite);
    if (file.isOpen()) file.read(reinterpret_cast<char*>(image.data()), image.size());
    record.decode(std::span<const std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    return file.openStatus();
}

void loadConfigForEdit(const WorkFolder& folder, ConfigRecord& record) {
    if (!loadConfig(folder, record).ok()) record = ConfigRecord::defaults();
}

Status saveConfig(const WorkFolder& folder, const ConfigRecord& record) {
    FileSystem& files = folder.fileSystem();
    const std::string current = folder.configFile();
    const std::string backup = folder.configBackupFile();
    // Both may fail for want of an earlier file; the new file's own write is what counts.
    (void)files.unlink(backup);
    if (files.rename(current, backup).ok()) {
        // A configuration copied in by hand may have been readable by others.
        (void)files.setPermissions(backup, kOwnerOnly);
    }

    std::vector<std::uint8_t> image(ConfigRecord::kSize);
    record.encode(std::span<std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    TextFileWriter file(files, current, TextFileWriter::Mode::Truncate, kOwnerOnly);
    if (!file.isOpen()) return file.status();
    // Also when an old VLQRIN.CFG could not be moved away and keeps its own mode bits. Best
    // effort, as before: a file system without mode bits still takes the configuration.
    (void)file.setPermissions(kOwnerOnly);
    file.write(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    return file.close();
}
