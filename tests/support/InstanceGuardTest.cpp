/*
 * Exercises InstanceGuard: only one holder of a folder's lock at a time until that holder is
 * destroyed, a folder that cannot hold a lock not stopping the program, and the choice of the
 * per-user lock directory from XDG_RUNTIME_DIR by its permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/InstanceGuard.h"

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const char* tag) {
    // The process id and tag keep the tests and concurrent runs in separate folders.
    fs::path folder = fs::temp_directory_path() / ("vq-guard-" + std::to_string(getpid()) + tag);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}  // namespace

TEST(InstanceGuard, OnlyTheFirstHolderGoesOnUntilItEnds) {
    fs::path folder = freshFolder("-a");
    {
        // The block ends `first` and `second`, which releases the lock so `later` can take it.
        InstanceGuard first(folder.string());
        ASSERT_TRUE(first.acquire());
        InstanceGuard second(folder.string());
        EXPECT_FALSE(second.acquire());
        EXPECT_TRUE(first.acquire());  // asking again keeps the lock
    }
    InstanceGuard later(folder.string());
    EXPECT_TRUE(later.acquire());

    struct stat st {};
    ASSERT_EQ(stat(later.lockFile().c_str(), &st), 0);
    // No group or other permission bits may be set on the lock file.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    fs::remove_all(folder);
}

TEST(InstanceGuard, AnUnusableLockFolderDoesNotStopTheProgram) {
    InstanceGuard guard("/nonexistent-folder-for-velquorin");
    EXPECT_TRUE(guard.acquire());
}

TEST(InstanceGuard, UsesAPrivateRuntimeFolderOnly) {
    fs::path runtime = freshFolder("-rt");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string savedValue = saved ? saved : "";

    // With owner-only 0700 the runtime folder is used as it is; once it is 0777 it is passed over
    // for /tmp/velquorin-<euid>, which must exist with mode 0700.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(InstanceGuard::userLockDirectory(), runtime.string());

    // A folder others may write into is not trusted; the private folder under /tmp is used.
    fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
    std::string fallback = InstanceGuard::userLockDirectory();
    EXPECT_EQ(fallback, "/tmp/velquorin-" + std::to_string(geteuid()));
    struct stat st {};
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Restores the environment so later tests see the variable as it was.
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
}
