/*
 * Finds the file system that holds a work folder's spool, asking at RCV when it exists and at the
 * root otherwise, and words its durability as a line or as JSON.
 */
#include "apps/config/SpoolFileSystem.h"

namespace SpoolFileSystem {

FileSystem::Durability of(const WorkFolder& folder) {
    FileSystem& files = folder.fileSystem();
    const std::string rcv = folder.folder(WorkFolder::Folder::Rcv);
    FileSystem::FileInfo info;
    if (files.stat(rcv, FileSystem::Links::Follow, info).ok()) return files.durabilityOf(rcv);
    // An empty root means the current directory, which is asked as ".".
    return files.durabilityOf(folder.root().empty() ? "." : folder.root());
}

std::string line(const FileSystem::Durability& durability) {
    return "Spool file system: " + durability.text();
}

nlohmann::json json(const FileSystem::Durability& durability) {
    return {{"name", durability.fileSystem},
            {"syncs_each_file", durability.way == FileSystem::Durability::Way::SyncEachFile},
            {"reason", durability.reason}};
}

}  // namespace SpoolFileSystem
