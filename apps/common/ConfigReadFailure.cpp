/*
 * Builds the no-configuration message from the configuration path, made absolute where possible,
 * and the reason the Status carries.
 */
#include "apps/common/ConfigReadFailure.h"

#include <filesystem>

std::string configReadFailure(const WorkFolder& folder, const Status& failure) {
    std::string path = folder.configFile();
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored);
    // When absolute() fails, the result is empty and the work folder's own path text is kept.
    if (!full.empty()) path = full.string();
    std::string text = failure.isCorruption() ? "damaged configuration: " + path
                                              : "no configuration: cannot read " + path;
    if (!failure.reason().empty()) text += ": " + failure.reason();
    return text + (failure.isCorruption() ? " (write a new one with velquorin-config import FILE)"
                                          : " (write one with velquorin-config import FILE)");
}
