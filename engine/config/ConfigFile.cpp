#include "engine/config/ConfigFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/text/TextFileReader.h"
#include "engine/text/TextFileWriter.h"

namespace {
constexpr mode_t kOwnerOnly = 0600;
}

bool loadConfig(const WorkFolder& folder, ConfigRecord& record) {
    std::vector<std::uint8_t> image(ConfigRecord::kSize, 0);
    TextFileReader file(folder.configFile(), TextFileReader::Access::ReadWrite);
    if (file.isOpen()) file.read(reinterpret_cast<char*>(image.data()), image.size());
    record.decode(std::span<const std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    return file.isOpen();
}

void loadConfigForEdit(const WorkFolder& folder, ConfigRecord& record) {
    if (!loadConfig(folder, record)) record = ConfigRecord::defaults();
}

bool saveConfig(const WorkFolder& folder, const ConfigRecord& record) {
    const std::string current = folder.configFile();
    const std::string backup = folder.configBackupFile();
    ::unlink(backup.c_str());
    if (std::rename(current.c_str(), backup.c_str()) == 0) {
        // A configuration copied in by hand may have been readable by others.
        ::chmod(backup.c_str(), kOwnerOnly);
    }

    std::vector<std::uint8_t> image(ConfigRecord::kSize);
    record.encode(std::span<std::uint8_t, ConfigRecord::kSize>(image.data(), image.size()));
    TextFileWriter file(current, TextFileWriter::Mode::Truncate, kOwnerOnly);
    if (!file.isOpen()) return false;
    // Also when an old VLQRIN.CFG could not be moved away and keeps its own mode bits.
    file.setPermissions(kOwnerOnly);
    file.write(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    return file.close();
}
