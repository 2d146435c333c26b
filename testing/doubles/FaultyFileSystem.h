// FaultyFileSystem: the real file system with faults a test asks for, to reach the paths where
// mail could be lost without full disks, mounts or file modes (which root ignores).
//
// A fault names a step, a piece of the path (the step fails for every path that contains it; for
// a rename the target counts as well as the source) and the errno value to fail with, for a
// number of calls or for good. Everything else goes to the real file system, which also says how
// a folder is made durable (durabilityOf). The steps asked for are counted, failed or not. A sync
// of a whole file system goes through the descriptor kept for it (see WritebackWatch), opened on
// the first folder synced there: that folder's path is the one its faults and counts match. Safe
// from several threads, as the gateway's workers use it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/FileSystem.h"
#include "platform/Mutex.h"

class FaultyFileSystem final : public FileSystem {
public:
    enum class Step {
        OpenRead,    // OpenMode::Read
        OpenUpdate,  // OpenMode::ReadWrite
        OpenWrite,   // OpenMode::Truncate or Append
        OpenFolder,  // OpenMode::Folder
        Read,
        Write,
        Sync,
        SyncFileSystem,  // every file of the file system, through one open file or folder
        SetPermissions,  // on an open file or by name
        Lock,
        Close,
        Rename,
        Unlink,
        Remove,
        List,
        Stat,
        CreateFolder,
    };
    static constexpr int kAlways = -1;

    FaultyFileSystem() : real_(FileSystem::posix()) {}

    // From now on `step` fails with `errorNumber` on paths containing `pathPart`, the next
    // `times` times or (kAlways) for good.
    void fail(Step step, std::string pathPart, int errorNumber, int times = kAlways);
    // Removes every fault.
    void heal();
    // How often `step` was asked for on paths containing `pathPart`.
    int count(Step step, const std::string& pathPart) const;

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

    // Records the step on `path` (and `other`, for a rename's target) and returns the injected
    // failure, or ok to go on to the real file system. Used by the files it opens as well.
    Status check(Step step, const std::string& path, const std::string& other = {});

private:
    struct Fault {
        Step step;
        std::string pathPart;
        int errorNumber;
        int times;
    };

    const std::shared_ptr<FileSystem> real_;
    mutable Mutex mutex_;
    std::vector<Fault> faults_ GUARDED_BY(mutex_);
    std::vector<std::pair<Step, std::string>> calls_ GUARDED_BY(mutex_);
};
