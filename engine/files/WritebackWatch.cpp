/*
 * Shares one record per device number among all folders on that file system. find stats the
 * folder, then, under mutex_, opens a descriptor and reads durabilityOf the first time that device
 * is seen. watch and sync then work under the record's own mutex, where sync counts each failed
 * syncFileSystem as a loss and reports it once to each folder whose told count is behind.
 */
#include "engine/files/WritebackWatch.h"

struct WritebackWatch::KeptFileSystem {
    FileSystem::Durability durability;  // set before the record is shared
    Mutex mutex;
    std::unique_ptr<File> descriptor GUARDED_BY(mutex);
    std::uint64_t losses GUARDED_BY(mutex) = 0;  // lost writes heard of through `descriptor`
    int lastLoss GUARDED_BY(mutex) = 0;          // the errno value the last one came with
    // folder -> how many of `losses` its syncs were told of
    std::map<std::string, std::uint64_t> told GUARDED_BY(mutex);
};

WritebackWatch::WritebackWatch(FileSystem& files) : files_(files) {}

WritebackWatch::~WritebackWatch() = default;

Status WritebackWatch::watch(const std::string& folder) {
    std::shared_ptr<KeptFileSystem> kept;
    if (Status found = find(folder, kept); !found.ok()) return found;
    MutexLock lock(kept->mutex);
    // try_emplace keeps an existing count, so watching a folder again does not drop a loss it has
    // not been told of yet.
    kept->told.try_emplace(folder, kept->losses);
    return {};
}

Status WritebackWatch::durability(const std::string& folder, FileSystem::Durability& found) {
    std::shared_ptr<KeptFileSystem> kept;
    if (Status status = find(folder, kept); !status.ok()) return status;
    found = kept->durability;
    return {};
}

Status WritebackWatch::sync(const std::string& folder) {
    std::shared_ptr<KeptFileSystem> kept;
    if (Status found = find(folder, kept); !found.ok()) return found;
    MutexLock lock(kept->mutex);
    // Set before the sync, so a folder first seen here is told of this sync's own failure. For
    // example, with losses 2 and folders A and B both told 2, a failed sync of A makes losses 3
    // and A fails; B's next sync then fails with A's errno even if its own sync succeeded.
    kept->told.try_emplace(folder, kept->losses);
    if (Status synced = kept->descriptor->syncFileSystem(); !synced.ok()) {
        ++kept->losses;
        kept->lastLoss = synced.errorNumber();
    }
    std::uint64_t& told = kept->told.at(folder);
    if (told == kept->losses) return {};
    told = kept->losses;
    return Status::ioError(folder, kept->lastLoss);
}

Status WritebackWatch::find(const std::string& folder, std::shared_ptr<KeptFileSystem>& kept) {
    FileSystem::FileInfo info;
    if (Status status = files_.stat(folder, FileSystem::Links::Follow, info); !status.ok())
        return status;
    MutexLock lock(mutex_);
    std::shared_ptr<KeptFileSystem>& entry = fileSystems_[info.device];
    if (!entry) {
        auto opened = std::make_shared<KeptFileSystem>();
        opened->durability = files_.durabilityOf(folder);
        std::unique_ptr<File> descriptor;
        if (Status status = files_.open(folder, FileSystem::OpenMode::Folder, 0, descriptor);
            !status.ok()) {
            // operator[] already inserted an empty entry; erasing it lets the next call try to
            // open again.
            fileSystems_.erase(info.device);
            return status;
        }
        MutexLock keptLock(opened->mutex);
        opened->descriptor = std::move(descriptor);
        entry = std::move(opened);
    }
    kept = entry;
    return {};
}
