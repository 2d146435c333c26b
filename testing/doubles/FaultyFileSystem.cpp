/*
 * Wraps every call to the real file system in check, which records the step with its path and
 * returns an injected I/O error when a registered fault matches. Only a call that passes the check
 * reaches the real file system. Each file that opens successfully is wrapped in a FaultyFile,
 * which checks every operation against the path it was opened under, so faults and counts follow
 * that path even after a rename. The faults and the call record are shared by all files under one
 * mutex.
 */
#include "testing/doubles/FaultyFileSystem.h"

#include <cerrno>

namespace {

// Holds a reference to its owner, so the FaultyFileSystem must outlive every file it opened.
class FaultyFile final : public File {
public:
    FaultyFile(FaultyFileSystem& owner, std::string path, std::unique_ptr<File> real)
        : owner_(owner), path_(std::move(path)), real_(std::move(real)) {}

    Status read(char* out, std::size_t size, std::size_t& got) override {
        // Cleared first, so an injected failure reports 0 bytes read rather than a stale count.
        got = 0;
        if (Status s = owner_.check(FaultyFileSystem::Step::Read, path_); !s.ok()) return s;
        return real_->read(out, size, got);
    }
    Status write(std::string_view bytes) override {
        if (Status s = owner_.check(FaultyFileSystem::Step::Write, path_); !s.ok()) return s;
        return real_->write(bytes);
    }
    Status sync() override {
        if (Status s = owner_.check(FaultyFileSystem::Step::Sync, path_); !s.ok()) return s;
        return real_->sync();
    }
    Status syncFileSystem() override {
        if (Status s = owner_.check(FaultyFileSystem::Step::SyncFileSystem, path_); !s.ok())
            return s;
        return real_->syncFileSystem();
    }
    Status setPermissions(mode_t permissions) override {
        if (Status s = owner_.check(FaultyFileSystem::Step::SetPermissions, path_); !s.ok())
            return s;
        return real_->setPermissions(permissions);
    }
    Status tryLock(bool& taken) override {
        // Set before the check, so an injected failure leaves the lock reported as not taken.
        taken = false;
        if (Status s = owner_.check(FaultyFileSystem::Step::Lock, path_); !s.ok()) return s;
        return real_->tryLock(taken);
    }
    Status close() override {
        // The real close runs before the check, so an injected Close fault still releases the
        // descriptor; the real close's own status is returned only when no fault matches.
        Status closed = real_->close();  // the descriptor goes either way
        if (Status s = owner_.check(FaultyFileSystem::Step::Close, path_); !s.ok()) return s;
        return closed;
    }

private:
    FaultyFileSystem& owner_;
    const std::string path_;
    const std::unique_ptr<File> real_;
};

// Truncate and Append share OpenWrite, so one fault covers both ways of writing a file anew.
FaultyFileSystem::Step openStep(FileSystem::OpenMode mode) {
    switch (mode) {
        case FileSystem::OpenMode::Read:
            return FaultyFileSystem::Step::OpenRead;
        case FileSystem::OpenMode::ReadWrite:
            return FaultyFileSystem::Step::OpenUpdate;
        case FileSystem::OpenMode::Truncate:
        case FileSystem::OpenMode::Append:
            return FaultyFileSystem::Step::OpenWrite;
        case FileSystem::OpenMode::Folder:
            return FaultyFileSystem::Step::OpenFolder;
    }
    // Reached only for a mode value outside the listed cases.
    return FaultyFileSystem::Step::OpenRead;
}

}  // namespace

// With times at kAlways (-1), the count is never decremented and never reaches 0, so the fault
// lasts until heal.
void FaultyFileSystem::fail(Step step, std::string pathPart, int errorNumber, int times) {
    MutexLock lock(mutex_);
    faults_.push_back({step, std::move(pathPart), errorNumber, times});
}

void FaultyFileSystem::heal() {
    MutexLock lock(mutex_);
    faults_.clear();
}

int FaultyFileSystem::count(Step step, const std::string& pathPart) const {
    MutexLock lock(mutex_);
    int n = 0;
    // A rename is recorded as "from -> to", so pathPart may match either side; for example,
    // count(Step::Rename, "new") counts "a/tmp -> a/new".
    for (const auto& [calledStep, path] : calls_) {
        if (calledStep == step && path.find(pathPart) != std::string::npos) ++n;
    }
    return n;
}

Status FaultyFileSystem::check(Step step, const std::string& path, const std::string& other) {
    MutexLock lock(mutex_);
    // The call is recorded before the faults are looked at, so failed calls are counted too.
    calls_.emplace_back(step, other.empty() ? path : path + " -> " + other);
    // Faults are tried in the order they were added, and the first match wins; a used-up fault
    // (times 0) is skipped but kept until heal.
    for (Fault& fault : faults_) {
        if (fault.step != step || fault.times == 0) continue;
        if (path.find(fault.pathPart) == std::string::npos &&
            (other.empty() || other.find(fault.pathPart) == std::string::npos))
            continue;
        // With times 2, the next two matching calls fail, and later ones go through to the real
        // file system.
        if (fault.times > 0) --fault.times;
        // The error names the source path even when the match came from the rename target.
        return Status::ioError(path, fault.errorNumber);
    }
    return {};
}

Status FaultyFileSystem::open(const std::string& path, OpenMode mode, mode_t permissions,
                              std::unique_ptr<File>& file) {
    if (Status s = check(openStep(mode), path); !s.ok()) return s;
    std::unique_ptr<File> real;
    Status opened = real_->open(path, mode, permissions, real);
    // The output file is only set on success, and it carries the path as given to open.
    if (opened.ok()) file = std::make_unique<FaultyFile>(*this, path, std::move(real));
    return opened;
}

Status FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    if (Status s = check(Step::Rename, from, to); !s.ok()) return s;
    return real_->rename(from, to);
}

Status FaultyFileSystem::unlink(const std::string& path) {
    if (Status s = check(Step::Unlink, path); !s.ok()) return s;
    return real_->unlink(path);
}

Status FaultyFileSystem::remove(const std::string& path) {
    if (Status s = check(Step::Remove, path); !s.ok()) return s;
    return real_->remove(path);
}

Status FaultyFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
    if (Status s = check(Step::List, folder); !s.ok()) return s;
    return real_->list(folder, names);
}

Status FaultyFileSystem::stat(const std::string& path, Links links, FileInfo& info) {
    if (Status s = check(Step::Stat, path); !s.ok()) return s;
    return real_->stat(path, links, info);
}

Status FaultyFileSystem::createFolder(const std::string& path, mode_t permissions) {
    if (Status s = check(Step::CreateFolder, path); !s.ok()) return s;
    return real_->createFolder(path, permissions);
}

Status FaultyFileSystem::setPermissions(const std::string& path, mode_t permissions) {
    if (Status s = check(Step::SetPermissions, path); !s.ok()) return s;
    return real_->setPermissions(path, permissions);
}

// Neither checked nor recorded, so no fault or count applies to it.
FileSystem::Durability FaultyFileSystem::durabilityOf(const std::string& folder) {
    return real_->durabilityOf(folder);
}
