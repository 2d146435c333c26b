/*
 * Implements FileSystem over POSIX descriptors and path calls. open wraps each descriptor in a
 * PosixFile, which owns it until close() or its destructor. Every method returns a Status built
 * from errno at the call that failed. Creation modes are masked by the class limits, while
 * setPermissions passes modes unchanged. durabilityOf is handed to FileSystemKind.
 */
#include "engine/files/PosixFileSystem.h"

#include "engine/files/FileSystemKind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

// Once close() has set fd_ to -1, every operation on it fails with EBADF.
class PosixFile final : public File {
public:
    PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixFile() override {
        // Closes a descriptor that close() did not; an error here cannot be reported.
        if (fd_ >= 0) ::close(fd_);
    }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    Status read(char* out, std::size_t size, std::size_t& got) override {
        got = 0;
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        for (;;) {
            // A single read call: a short count is returned as it is, and got 0 with an ok status
            // means the end of the file.
            ssize_t n = ::read(fd_, out, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Status::ioError(path_, errno);
            got = static_cast<std::size_t>(n);
            return {};
        }
    }

    Status write(std::string_view bytes) override {
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        std::size_t done = 0;
        while (done < bytes.size()) {
            // Loops because write may store fewer bytes than asked. A return of 0 becomes EIO, so
            // the loop cannot spin without progress.
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Status::ioError(path_, errno);
            if (n == 0) return Status::ioError(path_, EIO);
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    Status sync() override {
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        if (::fsync(fd_) != 0) return Status::ioError(path_, errno);
        return {};
    }

    Status syncFileSystem() override {
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        // syncfs flushes the whole file system that holds this descriptor, not just this file;
        // durabilityOf reports where that is no barrier.
        if (::syncfs(fd_) != 0) return Status::ioError(path_, errno);
        return {};
    }

    Status setPermissions(mode_t permissions) override {
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        if (::fchmod(fd_, permissions) != 0) return Status::ioError(path_, errno);
        return {};
    }

    Status tryLock(bool& taken) override {
        taken = false;
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        // flock, not fcntl: its lock belongs to this open file alone, so closing another
        // descriptor of the same file elsewhere in the process does not drop it.
        int locked;
        do {
            locked = ::flock(fd_, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            taken = true;
            return {};
        }
        // Another open file holds the lock, which is not an error: taken stays false.
        if (errno == EWOULDBLOCK) return {};
        return Status::ioError(path_, errno);
    }

    Status close() override {
        if (fd_ < 0) return Status::ioError(path_, EBADF);
        const int fd = fd_;
        // Cleared before ::close, so the descriptor is closed at most once even when close fails.
        fd_ = -1;
        // After EINTR the descriptor is gone on Linux; the data may still have been written.
        if (::close(fd) != 0 && errno != EINTR) return Status::ioError(path_, errno);
        return {};
    }

private:
    const std::string path_;
    int fd_;
};

int flagsOf(FileSystem::OpenMode mode) {
    switch (mode) {
        case FileSystem::OpenMode::Read:
            return O_RDONLY;
        case FileSystem::OpenMode::ReadWrite:
            return O_RDWR;
        case FileSystem::OpenMode::Truncate:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case FileSystem::OpenMode::Append:
            return O_WRONLY | O_CREAT | O_APPEND;
        case FileSystem::OpenMode::Folder:
            return O_RDONLY | O_DIRECTORY;
    }
    // Reached only for a value outside the enumeration.
    return O_RDONLY;
}

}  // namespace

std::shared_ptr<FileSystem> FileSystem::posix() {
    // A function-local static, built once on the first call (thread-safely since C++11); every
    // caller shares this one instance.
    static const std::shared_ptr<FileSystem> instance = std::make_shared<PosixFileSystem>();
    return instance;
}

Status PosixFileSystem::open(const std::string& path, OpenMode mode, mode_t permissions,
                             std::unique_ptr<File>& file) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from passing to programs started by exec. The mode is
        // ANDed with 0600, so a request of 0666 creates 0600; it matters only with O_CREAT, that
        // is for Truncate and Append.
        fd = ::open(path.c_str(), flagsOf(mode) | O_CLOEXEC, permissions & kCreatedFileLimit);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::ioError(path, errno);
    file = std::make_unique<PosixFile>(path, fd);
    return {};
}

Status PosixFileSystem::rename(const std::string& from, const std::string& to) {
    // The failure names `from`, not `to`.
    if (std::rename(from.c_str(), to.c_str()) != 0) return Status::ioError(from, errno);
    return {};
}

Status PosixFileSystem::unlink(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return Status::ioError(path, errno);
    return {};
}

Status PosixFileSystem::remove(const std::string& path) {
    if (std::remove(path.c_str()) != 0) return Status::ioError(path, errno);
    return {};
}

Status PosixFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Status::ioError(folder, errno);
    while (dirent* entry = ::readdir(dir)) {
        // Entries come in the order readdir gives them, which is not sorted.
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return {};
}

Status PosixFileSystem::stat(const std::string& path, Links links, FileInfo& info) {
    struct stat st;
    const int result =
        links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return Status::ioError(path, errno);
    info.kind = S_ISREG(st.st_mode)   ? Kind::Regular
                : S_ISDIR(st.st_mode) ? Kind::Folder
                                      : Kind::Other;
    info.size = static_cast<std::uint64_t>(st.st_size);
    // Keeps the setuid, setgid and sticky bits along with the rwx bits, and drops the file-type
    // bits.
    info.permissions = st.st_mode & 07777;
    // Whole seconds only; the nanoseconds of st_mtim are dropped.
    info.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    return {};
}

Status PosixFileSystem::createFolder(const std::string& path, mode_t permissions) {
    // Masked like files: a request of 0755 creates 0700.
    if (::mkdir(path.c_str(), permissions & kCreatedFolderLimit) != 0) {
        return Status::ioError(path, errno);
    }
    return {};
}

Status PosixFileSystem::setPermissions(const std::string& path, mode_t permissions) {
    if (::chmod(path.c_str(), permissions) != 0) return Status::ioError(path, errno);
    return {};
}

FileSystem::Durability PosixFileSystem::durabilityOf(const std::string& folder) {
    return FileSystemKind::durabilityOf(folder);
}
