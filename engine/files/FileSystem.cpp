#include "engine/files/FileSystem.h"

#include "platform/CutPoint.h"

Status FileSystem::syncFileSystemOf(const std::string& folder) {
    std::unique_ptr<File> opened;
    if (Status status = open(folder, OpenMode::Folder, 0, opened); !status.ok()) return status;
    Status synced = opened->syncFileSystem();
    (void)opened->close();  // opened only to reach its file system
    return synced;
}

FileSystem::Durability FileSystem::durabilityOf(const std::string&) {
    return {};
}

Status FileSystem::makeDurable(const std::string& folder, const std::vector<std::string>& files) {
    // The power-cut test's negative control: a spool that does not sync must fail it.
    if (CutPoint::syncsTurnedOff()) return {};
    if (durabilityOf(folder).way == Durability::Way::SyncFileSystem)
        return syncFileSystemOf(folder);
    for (const std::string& path : files) {
        std::unique_ptr<File> file;
        Status status = open(path, OpenMode::Read, 0, file);
        if (status.ok()) status = file->sync();
        if (!status.ok()) return status;
        (void)file->close();  // opened only to sync it
    }
    std::unique_ptr<File> names;
    if (Status status = open(folder, OpenMode::Folder, 0, names); !status.ok()) return status;
    Status synced = names->sync();
    (void)names->close();
    return synced;
}
