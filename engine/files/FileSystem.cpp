/*
 * Holds the durability logic shared by every FileSystem implementation, built on a WritebackWatch
 * created with the object and kept for its life. makeDurable and makeMoveDurable first learn from
 * the watch how the folder's file system is made durable. They then issue one whole-file-system
 * sync through the watch, or sync each file and folder through this object's own open.
 * syncFileSystemOf also falls back to syncing every regular file in the folder when a single sync
 * cannot reach the disk.
 */
#include "engine/files/FileSystem.h"

#include <cerrno>

#include "engine/files/WritebackWatch.h"
#include "platform/CutPoint.h"

FileSystem::FileSystem() : writebackWatch_(std::make_unique<WritebackWatch>(*this)) {}

FileSystem::~FileSystem() = default;

std::string FileSystem::Durability::text() const {
    if (way == Way::SyncFileSystem) return fileSystem + " (one sync for all files)";
    return fileSystem + " (syncs each file: " + reason + ")";
}

// The base returns one sync for all with an empty file-system name. An implementation that can
// tell the kind of file system overrides it.
FileSystem::Durability FileSystem::durabilityOf(const std::string&) {
    return {};
}

Status FileSystem::watchForLostWrites(const std::string& folder) {
    return writebackWatch_->watch(folder);
}

Status FileSystem::syncFileSystemOf(const std::string& folder) {
    Durability durability;
    // A failure to learn the way is returned before anything is synced.
    if (Status found = writebackWatch_->durability(folder, durability); !found.ok()) return found;
    if (durability.way == Durability::Way::SyncEachFile) return syncEachFileIn(folder);
    return writebackWatch_->sync(folder);
}

Status FileSystem::makeDurable(const std::string& folder, const std::vector<std::string>& files) {
    // The power-cut test's negative control: a spool that does not sync must fail it.
    if (CutPoint::syncsTurnedOff()) return {};
    Durability durability;
    if (Status found = writebackWatch_->durability(folder, durability); !found.ok()) return found;
    // A single syncfs covers both the listed files and the folder's names, so files is not looked
    // at on this path.
    if (durability.way == Durability::Way::SyncFileSystem) return writebackWatch_->sync(folder);
    for (const std::string& path : files) {
        if (Status synced = syncOne(path, OpenMode::Read); !synced.ok()) return synced;
    }
    // The files are synced first, then the folder, so the names are flushed after the bytes they
    // point to.
    return syncOne(folder, OpenMode::Folder);
}

Status FileSystem::makeMoveDurable(const std::string& from, const std::string& to) {
    if (CutPoint::syncsTurnedOff()) return {};
    Durability durability;
    if (Status found = writebackWatch_->durability(to, durability); !found.ok()) return found;
    // The way is looked up through to and the sync goes through to as well, so the destination
    // hears of a lost write. Otherwise to is synced and then from, putting both ends of the
    // renames on the disk.
    if (durability.way == Durability::Way::SyncFileSystem) return writebackWatch_->sync(to);
    if (Status synced = syncOne(to, OpenMode::Folder); !synced.ok()) return synced;
    return syncOne(from, OpenMode::Folder);
}

Status FileSystem::syncOne(const std::string& path, OpenMode mode) {
    std::unique_ptr<File> file;
    if (Status status = open(path, mode, 0, file); !status.ok()) return status;
    Status synced = file->sync();
    (void)file->close();  // opened only to sync it
    return synced;
}

Status FileSystem::syncEachFileIn(const std::string& folder) {
    std::vector<std::string> names;
    if (Status listed = list(folder, names); !listed.ok()) return listed;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        FileInfo info;
        Status synced = stat(path, Links::Keep, info);
        // Links::Keep looks at a symbolic link itself, so a link is not Regular and is skipped
        // rather than followed.
        if (synced.ok() && info.kind == Kind::Regular) synced = syncOne(path, OpenMode::Read);
        // A file may go meanwhile (a pair delivered by the other worker): nothing left to sync.
        if (!synced.ok() && synced.errorNumber() != ENOENT) return synced;
    }
    return syncOne(folder, OpenMode::Folder);
}
