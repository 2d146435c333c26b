/*
 * Finds a per-user lock directory and takes a non-blocking exclusive flock on a file there. The
 * descriptor stays open for the guard's life, so the lock lasts until the guard is destroyed or
 * the process ends.
 */
#include "support/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A directory that belongs to us and that nobody else can write into.
bool isPrivateDirectory(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the directory test.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

InstanceGuard::InstanceGuard(std::string lockDirectory) {
    if (lockDirectory.empty()) lockDirectory = userLockDirectory();
    if (!lockDirectory.empty()) lockFile_ = lockDirectory + "/velquorin.lock";
}

InstanceGuard::~InstanceGuard() {
    if (fd_ >= 0) ::close(fd_);
}

std::string InstanceGuard::userLockDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (isPrivateDirectory(runtime)) return runtime;
    }
    std::string own = "/tmp/velquorin-" + std::to_string(::geteuid());
    // An entry that already exists is accepted only if it passes the same ownership and mode
    // check.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return isPrivateDirectory(own) ? own : std::string();
}

bool InstanceGuard::acquire() {
    if (fd_ >= 0) return true;
    if (lockFile_.empty()) return true;
    int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK, meaning another holder has the lock, yields false. Any other flock
        // error gives true.
        return error != EWOULDBLOCK;
    }
    fd_ = fd;
    return true;
}
