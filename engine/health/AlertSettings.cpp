/*
 * Reads and writes the alert settings as a small JSON object whose keys are those of kAlertKeys,
 * through AtomicFile's private read and replace, and tells whether the file exists. A missing file
 * or a missing key leaves the default value in place.
 */
#include "engine/health/AlertSettings.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "engine/files/AtomicFile.h"

using Json = nlohmann::json;

namespace AlertSettingsFile {

Status load(const WorkFolder& folder, AlertSettings& settings) {
    // Reset first, so that every return, ok or not, leaves the defaults and not the caller's
    // earlier values.
    settings = AlertSettings{};
    const std::string path = folder.alertSettingsFile();
    std::string text;
    if (Status read = AtomicFile::readPrivate(folder.fileSystem(), path, text); !read.ok()) {
        // No file yet is not a fault: the defaults stand and the status is ok.
        if (read.isIoError() && read.errorNumber() == ENOENT) return {};
        return read;
    }
    try {
        const Json j = Json::parse(text);
        // Filled in a local copy and assigned only at the end, so a value of the wrong type, or
        // text that is not an object, makes value() throw and leaves the defaults rather than a
        // half-read mix.
        AlertSettings read;
        read.postmaster = j.value("postmaster", read.postmaster);
        read.failuresInARow = j.value("failures_in_a_row", read.failuresInARow);
        read.hoursWithoutSuccess = j.value("hours_without_success", read.hoursWithoutSuccess);
        read.rcvWaitMinutes = j.value("rcv_wait_minutes", read.rcvWaitMinutes);
        read.failedMail = j.value("failed_mail", read.failedMail);
        settings = read;
        return {};
    } catch (const std::exception& error) {
        return Status::corruption(path, std::string("not alert settings: ") + error.what());
    }
}

Status save(const WorkFolder& folder, const AlertSettings& settings) {
    const Json j{{"postmaster", settings.postmaster},
                 {"failures_in_a_row", settings.failuresInARow},
                 {"hours_without_success", settings.hoursWithoutSuccess},
                 {"rcv_wait_minutes", settings.rcvWaitMinutes},
                 {"failed_mail", settings.failedMail}};
    return AtomicFile::replacePrivate(folder.fileSystem(), folder.alertSettingsFile(),
                                      j.dump(2) + "\n");
}

bool exists(const WorkFolder& folder) {
    FileSystem::FileInfo info;
    return folder.fileSystem()
        .stat(folder.alertSettingsFile(), FileSystem::Links::Follow, info)
        .ok();
}

}  // namespace AlertSettingsFile
