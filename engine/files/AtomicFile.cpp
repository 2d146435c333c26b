/*
 * Replaces a small file by writing its bytes under a temporary name, flushing them, renaming that
 * name over the target and flushing the folder's names, so the target holds either its old bytes
 * or its new ones; it also reads a whole file up to a size limit. writeSynced does the writing for
 * both temporary-write entry points, which differ only in whether the mode bits are then set
 * exactly. commit does the rename and the folder flush, and replace runs the two in order. On any
 * failure the temporary file is unlinked and the first failure is the Status returned.
 */
#include "engine/files/AtomicFile.h"

#include <memory>

namespace {

// The folder that holds `path`, as the file system names it.
std::string folderOf(const std::string& path) {
    // Example: "spool/a.tmp" gives "spool", "a.tmp" gives "." and "/a" gives "/", so a path
    // without a folder part still names a folder to sync.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

enum class ModeBits { Exact, UnderUmask };

Status writeSynced(FileSystem& files, const std::string& tempPath, std::string_view bytes,
                   mode_t permissions, ModeBits modeBits) {
    std::unique_ptr<File> file;
    Status status = files.open(tempPath, FileSystem::OpenMode::Truncate, permissions, file);
    if (status.ok()) {
        // Only Exact sets the bits after open, because open's permissions pass through the umask
        // and do not change a file that already existed under tempPath.
        if (modeBits == ModeBits::Exact) status = file->setPermissions(permissions);
        if (status.ok()) status = file->write(bytes);
        if (status.ok()) status = file->sync();
        // The file is closed even after a failed write or sync, and a failed close is reported
        // only when every earlier step succeeded.
        Status closed = file->close();
        if (status.ok()) status = closed;
    }
    // The file may never have been made; the failure above is the news.
    if (!status.ok()) (void)files.unlink(tempPath);
    return status;
}

}  // namespace

namespace AtomicFile {

Status writeTemporary(FileSystem& files, const std::string& tempPath, std::string_view bytes,
                      mode_t permissions) {
    return writeSynced(files, tempPath, bytes, permissions, ModeBits::Exact);
}

Status writeTemporaryUnderUmask(FileSystem& files, const std::string& tempPath,
                                std::string_view bytes, mode_t permissions) {
    return writeSynced(files, tempPath, bytes, permissions, ModeBits::UnderUmask);
}

Status replace(FileSystem& files, const std::string& path, const std::string& tempPath,
               std::string_view bytes, mode_t permissions) {
    Status status = writeTemporary(files, tempPath, bytes, permissions);
    return status.ok() ? commit(files, tempPath, path) : status;
}

Status commit(FileSystem& files, const std::string& tempPath, const std::string& path) {
    if (Status renamed = files.rename(tempPath, path); !renamed.ok()) {
        (void)files.unlink(tempPath);  // the rename's failure is the news
        return renamed;
    }
    // The new name is in place; flushing the folder makes it survive a power cut too.
    std::unique_ptr<File> folder;
    const std::string folderPath = folderOf(path);
    Status opened = files.open(folderPath, FileSystem::OpenMode::Folder, 0, folder);
    // A failure from here on leaves the rename done, so path already holds the new bytes even
    // though the Status is not ok.
    if (!opened.ok()) return opened;
    Status synced = folder->sync();
    (void)folder->close();  // opened only to sync its names
    return synced;
}

Status read(FileSystem& files, const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<File> file;
    Status status = files.open(path, FileSystem::OpenMode::Read, 0, file);
    if (!status.ok()) return status;
    char buffer[16384];
    for (;;) {
        std::size_t got = 0;
        status = file->read(buffer, sizeof buffer, got);
        if (!status.ok() || got == 0) break;
        // The limit is checked before appending, so bytes never grows past it: with a limit of
        // 1048576, a file of 1048577 bytes fails as a corruption and leaves bytes empty.
        if (bytes.size() + got > limit) {
            bytes.clear();
            (void)file->close();
            return Status::corruption(
                path, "larger than the " + std::to_string(limit) + " bytes such a file can hold");
        }
        bytes.append(buffer, got);
    }
    (void)file->close();  // opened for reading only
    // A failed read leaves no partial contents for the caller.
    if (!status.ok()) bytes.clear();
    return status;
}

}  // namespace AtomicFile
