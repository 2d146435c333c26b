// InstanceGuard: makes sure only one copy of the gateway runs for a user at a time.
//
// The first copy holds an exclusive flock on a lock file in the user's runtime directory
// ($XDG_RUNTIME_DIR when it is a private folder of this user), or else in a private 0700 folder
// under /tmp named after the user id. Another local user can therefore neither hold nor steal
// the lock. The lock is never released by hand: it goes with the process (or with the guard, in
// tests). Used once, on the user-interface thread, before any window exists.
#pragma once

#include <string>

class InstanceGuard {
public:
    // `lockDirectory` empty: the per-user directory described above.
    explicit InstanceGuard(std::string lockDirectory = {});
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this process now holds the lock (go on); false when another copy holds it (end
    // at once, silently). A lock file that cannot be created or locked at all also gives true:
    // a broken guard must not keep the gateway from running.
    bool acquire();

    // The lock file used: "<directory>/velquorin.lock".
    const std::string& lockFile() const { return lockFile_; }

    // The per-user directory for the lock, created 0700 when missing; empty when none is usable.
    static std::string userLockDirectory();

private:
    std::string lockFile_;
    int fd_ = -1;
};
