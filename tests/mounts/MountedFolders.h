// Real file systems mounted for one test, as root: an ext4 disk that loses writes on demand, a
// tmpfs, an overlay and a FUSE bind mount whose server is traced for the syncs it makes. Each
// unmounts and frees what it set up when it goes; a test skips (with the reason) where the machine
// cannot mount them. Test thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "testing/peers/PeerProcess.h"

// Why these mounts cannot be made here (not root, no /dev/fuse, a tool missing), or empty.
std::string whyMountsCannotBeMade();

// Runs a system tool (a full path) to completion, its output appended to `log`; true when it
// exited with 0.
bool runSystemTool(const std::vector<std::string>& argv, const std::string& log);

// An ext4 file system on a loop device whose image lives on a small tmpfs. Once loseWrites() has
// taken the tmpfs's last free bytes, writes to the ext4 still land in its page cache, but writing
// them back fails, as on a disk that loses writes.
class LosingDisk {
public:
    // Made in `scratch`, an existing empty folder.
    explicit LosingDisk(const std::string& scratch);
    ~LosingDisk();
    LosingDisk(const LosingDisk&) = delete;
    LosingDisk& operator=(const LosingDisk&) = delete;

    bool mounted() const { return !loopDevice_.empty(); }
    const std::string& folder() const { return mountPoint_; }
    // Fills the tmpfs under the image; false when it could not.
    bool loseWrites();

private:
    std::string scratch_;
    std::string backing_;
    std::string mountPoint_;
    std::string loopDevice_;
    bool backingMounted_ = false;
};

// A file system mounted at `scratch`/mnt for the test: "tmpfs" or "overlay" (over folders in
// `scratch`).
class PlainMount {
public:
    PlainMount(const std::string& scratch, const std::string& type);
    ~PlainMount();
    PlainMount(const PlainMount&) = delete;
    PlainMount& operator=(const PlainMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& folder() const { return mountPoint_; }

private:
    std::string scratch_;
    std::string mountPoint_;
    bool mounted_ = false;
};

// `scratch`/src mounted at `scratch`/mnt through bindfs (FUSE), the bindfs server run under
// strace, which notes each fsync and fdatasync it makes on the files below.
class TracedBindMount {
public:
    explicit TracedBindMount(const std::string& scratch);
    ~TracedBindMount();
    TracedBindMount(const TracedBindMount&) = delete;
    TracedBindMount& operator=(const TracedBindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& folder() const { return mountPoint_; }
    // Unmounts and counts the syncs the server made; -1 when it cannot tell.
    int unmountAndCountServerSyncs();

private:
    std::string scratch_;
    std::string mountPoint_;
    std::string trace_;
    PeerProcess server_;
    bool mounted_ = false;
};
