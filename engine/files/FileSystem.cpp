#include "engine/files/FileSystem.h"

Status FileSystem::syncFileSystemOf(const std::string& folder) {
    std::unique_ptr<File> opened;
    if (Status status = open(folder, OpenMode::Folder, 0, opened); !status.ok()) return status;
    Status synced = opened->syncFileSystem();
    (void)opened->close();  // opened only to reach its file system
    return synced;
}
