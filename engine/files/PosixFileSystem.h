// PosixFileSystem: FileSystem on the POSIX calls (open, read, write, fsync, flock, rename,
// unlink, remove, readdir, stat, mkdir, chmod; statfs for durabilityOf, see FileSystemKind).
// Interrupted calls are repeated; any other failure is returned with the errno value of the call
// that failed. Safe from any thread.
//
// The work folder holds mail, passwords and the logs of both: whatever permissions a caller asks
// for and whatever the umask, a file it creates is readable and writable by its owner only
// (kCreatedFileLimit) and a folder usable by its owner only (kCreatedFolderLimit). Every program
// of the gateway creates its files here, so none of them can leave one open to other users.
// setPermissions sets exactly what it is given.
#pragma once

#include "engine/files/FileSystem.h"

class PosixFileSystem final : public FileSystem {
public:
    static constexpr mode_t kCreatedFileLimit = 0600;
    static constexpr mode_t kCreatedFolderLimit = 0700;

    Status open(const std::string& path, OpenMode mode, mode_t permissions,
                std::unique_ptr<File>& file) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status unlink(const std::string& path) override;
    Status remove(const std::string& path) override;
    Status list(const std::string& folder, std::vector<std::string>& names) override;
    Status stat(const std::string& path, Links links, FileInfo& info) override;
    Status createFolder(const std::string& path, mode_t permissions) override;
    Status setPermissions(const std::string& path, mode_t permissions) override;
    Durability durabilityOf(const std::string& folder) override;
};
