/*
 * Reads a file whole in 8 KiB pieces until a read gives nothing, and replaces a file by writing a
 * private temporary beside it, syncing it, renaming it over the target and then syncing the
 * folder. Up to the rename, the first failing step's status is returned and the temporary
 * unlinked.
 */
#include "engine/health/PrivateFile.h"

#include <memory>

namespace PrivateFile {

namespace {
constexpr mode_t kPrivate = 0600;

// The folder to sync after the rename: "a/b.jsn" gives "a", "/x" gives "/", and a bare name gives
// ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

Status read(FileSystem& files, const std::string& path, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<File> file;
    if (Status opened = files.open(path, FileSystem::OpenMode::Read, 0, file); !opened.ok()) {
        return opened;
    }
    char buffer[8192];
    for (;;) {
        std::size_t got = 0;
        if (Status status = file->read(buffer, sizeof buffer, got); !status.ok()) return status;
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return file->close();
}

Status replace(FileSystem& files, const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    std::unique_ptr<File> file;
    Status status = files.open(temp, FileSystem::OpenMode::Truncate, kPrivate, file);
    if (!status.ok()) return status;
    status = file->setPermissions(kPrivate);
    if (status.ok()) status = file->write(bytes);
    if (status.ok()) status = file->sync();
    // Close runs even after an earlier failure; its status counts only when nothing failed before.
    if (Status closed = file->close(); status.ok()) status = closed;
    if (status.ok()) status = files.rename(temp, path);
    if (!status.ok()) {
        (void)files.unlink(temp);
        return status;
    }
    // The rename itself must survive a power cut too.
    std::unique_ptr<File> folder;
    // A folder that cannot be opened is not reported, and its sync result is ignored: the new file
    // is already in place.
    if (files.open(folderOf(path), FileSystem::OpenMode::Folder, 0, folder).ok()) {
        (void)folder->sync();
    }
    return {};
}

}  // namespace PrivateFile
