#include "apps/common/ConfigReadFailure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

std::string configReadFailure(const WorkFolder& folder) {
    const int error = errno;
    std::string path = folder.configFile();
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored);
    if (!full.empty()) path = full.string();
    std::string text = "no configuration: cannot read " + path;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text + " (write one with velquorin-config import FILE)";
}
