/*
 * Sets up and tears down real mounts for tests by running system tools through PeerProcess, with
 * each tool's output going to tools.log in the scratch folder. LosingDisk builds a tmpfs, a sparse
 * image on it, an ext4 file system in the image, a loop device and a mount, and its destructor
 * undoes just the steps that succeeded, as recorded in backingMounted_ and loopDevice_. PlainMount
 * mounts a tmpfs or an overlay directly. TracedBindMount starts bindfs under strace, polls until
 * the mount point reports FUSE, and on unmount waits for the server to exit before counting sync
 * calls in the trace. Constructors report failure only through mounted(), and
 * whyMountsCannotBeMade() is meant to be checked first.
 */
#include "tests/mounts/MountedFolders.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Each tool is run by absolute path, and whyMountsCannotBeMade() checks that each of these eight
// can be executed.
constexpr const char* kMount = "/usr/bin/mount";
constexpr const char* kUmount = "/usr/bin/umount";
constexpr const char* kLosetup = "/usr/sbin/losetup";
constexpr const char* kMkfs = "/usr/sbin/mkfs.ext4";
constexpr const char* kBlockdev = "/usr/sbin/blockdev";
constexpr const char* kBindfs = "/usr/bin/bindfs";
constexpr const char* kFusermount = "/usr/bin/fusermount3";
constexpr const char* kStrace = "/usr/bin/strace";

// Compared with statfs's f_type to tell when bindfs has taken over the mount point, rather than
// the plain folder below still answering.
constexpr long kFuseMagic = 0x65735546;

// A file that cannot be opened yields an empty string rather than an error.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Errors, including an existing folder, are ignored; a failure here shows up later when the mount
// that needs the folder fails.
void makeFolder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

}  // namespace

// The checks run in order (root, /dev/fuse readable and writable, then each tool), and the first
// failing one gives the reason.
std::string whyMountsCannotBeMade() {
    if (::geteuid() != 0) return "mounting needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    for (const char* tool :
         {kMount, kUmount, kLosetup, kMkfs, kBlockdev, kBindfs, kFusermount, kStrace}) {
        if (::access(tool, X_OK) != 0) {
            return std::string(tool) + " is missing (bash scripts/install-deps.sh --test)";
        }
    }
    return {};
}

// Only exit status 0 counts as success; any other status or a failure to start gives false.
bool runSystemTool(const std::vector<std::string>& argv, const std::string& log) {
    return PeerProcess::Run(argv, log) == 0;
}

// Each step returns early on failure and leaves loopDevice_ empty, so mounted() is false.
// backingMounted_ is set first so the destructor still unmounts the tmpfs in that case.
LosingDisk::LosingDisk(const std::string& scratch)
    : scratch_(scratch), backing_(scratch + "/backing"), mountPoint_(scratch + "/disk") {
    const std::string log = scratch_ + "/tools.log";
    makeFolder(backing_);
    makeFolder(mountPoint_);
    // 24 MB of tmpfs under a sparse 64 MB image: mkfs writes what it must up front (no lazy
    // initialisation later), the rest of the image takes room only when written.
    backingMounted_ =
        runSystemTool({kMount, "-t", "tmpfs", "-o", "size=24M", "tmpfs", backing_}, log);
    // The image is 64 MB but sparse, so only the blocks written use the 24 MB tmpfs, leaving room
    // that loseWrites() can later take away.
    const std::string image = backing_ + "/ext4.img";
    if (!backingMounted_ || !runSystemTool({"/usr/bin/truncate", "-s", "64M", image}, log) ||
        !runSystemTool({kMkfs, "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image},
                       log)) {
        return;
    }
    const std::string devices = scratch_ + "/loop.txt";
    // losetup picks a free loop device, attaches the image and prints the device name into
    // loop.txt, so that the name can be read back apart from other tool output.
    if (!runSystemTool({kLosetup, "-f", "--show", image}, devices)) return;
    std::string device = readText(devices);
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    if (device.empty()) return;
    // A loop device left read-only by an earlier user stays so when it is reused.
    if (!runSystemTool({kBlockdev, "--setrw", device}, log) ||
        !runSystemTool({kMount, device, mountPoint_}, log)) {
        // The device is detached here because loopDevice_ stays empty on this path and the
        // destructor would not detach it.
        runSystemTool({kLosetup, "-d", device}, log);
        return;
    }
    loopDevice_ = device;
}

// Teardown runs in reverse: the ext4 is unmounted before its loop device is detached, and both
// happen before the tmpfs holding the image is unmounted, which would otherwise still be in use.
LosingDisk::~LosingDisk() {
    const std::string log = scratch_ + "/tools.log";
    if (!loopDevice_.empty()) {
        runSystemTool({kUmount, mountPoint_}, log);
        runSystemTool({kLosetup, "-d", loopDevice_}, log);
    }
    if (backingMounted_) runSystemTool({kUmount, backing_}, log);
}

// dd's failing exit status is ignored. The result depends only on whether statfs then shows no
// available blocks on the tmpfs.
bool LosingDisk::loseWrites() {
    // dd stops at the full tmpfs with an error, as it should.
    runSystemTool({"/usr/bin/dd", "if=/dev/zero", "of=" + backing_ + "/filler", "bs=1M"},
                  scratch_ + "/tools.log");
    struct statfs space;
    return ::statfs(backing_.c_str(), &space) == 0 && space.f_bavail == 0;
}

// For any type other than "overlay", the type name is also passed as the source device, as tmpfs
// accepts. A failed mount just leaves mounted_ false.
PlainMount::PlainMount(const std::string& scratch, const std::string& type)
    : scratch_(scratch), mountPoint_(scratch + "/mnt") {
    const std::string log = scratch + "/tools.log";
    makeFolder(mountPoint_);
    if (type == "overlay") {
        for (const char* part : {"/lower", "/upper", "/work"}) makeFolder(scratch + part);
        mounted_ = runSystemTool({kMount, "-t", "overlay", "overlay", "-o",
                                  "lowerdir=" + scratch + "/lower,upperdir=" + scratch +
                                      "/upper,workdir=" + scratch + "/work",
                                  mountPoint_},
                                 log);
    } else {
        mounted_ = runSystemTool({kMount, "-t", type, type, mountPoint_}, log);
    }
}

PlainMount::~PlainMount() {
    if (mounted_) runSystemTool({kUmount, mountPoint_}, scratch_ + "/tools.log");
}

// strace -f follows bindfs's threads, -qq drops its attach and exit notes, and only fsync,
// fdatasync and syncfs are written to trace_. If the start fails, mounted_ stays false.
TracedBindMount::TracedBindMount(const std::string& scratch)
    : scratch_(scratch), mountPoint_(scratch + "/mnt"), trace_(scratch + "/server-syncs.txt") {
    makeFolder(scratch + "/src");
    makeFolder(mountPoint_);
    // In the foreground (-f), so that the server is strace's child and ours to wait for.
    if (!server_.Start({kStrace, "-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs", "-o", trace_,
                        kBindfs, "-f", scratch + "/src", mountPoint_},
                       scratch + "/tools.log")) {
        return;
    }
    // Polls every 20 ms for up to 10 seconds, giving up early if the server has exited. mounted_
    // becomes true only once statfs reports the FUSE type.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && server_.Running()) {
        struct statfs mounted;
        if (::statfs(mountPoint_.c_str(), &mounted) == 0 && mounted.f_type == kFuseMagic) {
            mounted_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The sync count is discarded here; only the unmount and the wait for the server matter.
TracedBindMount::~TracedBindMount() {
    if (mounted_) unmountAndCountServerSyncs();
}

// mounted_ is cleared first, so the destructor does not try again even when fusermount fails.
int TracedBindMount::unmountAndCountServerSyncs() {
    if (!mounted_) return -1;
    mounted_ = false;
    if (!runSystemTool({kFusermount, "-u", mountPoint_}, scratch_ + "/tools.log")) return -1;
    // The server ends with its mount; strace has then written every call down.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 seconds for the server to exit. If it is still running, the trace may be
    // incomplete and -1 is returned instead of a count.
    while (server_.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (server_.Running()) return -1;
    std::ifstream trace(trace_);
    int syncs = 0;
    // Each line naming one of the traced calls counts once; for example, 3 files each synced twice
    // give 6.
    for (std::string line; std::getline(trace, line);) {
        if (line.find("sync") != std::string::npos) ++syncs;
    }
    return syncs;
}
