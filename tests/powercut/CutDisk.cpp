/*
 * Builds the two-level disk by running system tools: truncate and mkfs.ext4 make an image, losetup
 * attaches it, blockdev makes the device writable and mount puts it on a folder, while fsfreeze
 * brackets the copy taken as the cut. Each Mounted records its device and whether it is mounted,
 * so release undoes only the steps that succeeded. open must come first, since folder_ names every
 * path and the tool.out capture file. A failing tool leaves error_ holding its command line, exit
 * status and output.
 */
#include "tests/powercut/CutDisk.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/powercut/ChildRun.h"

namespace fs = std::filesystem;

namespace {

// Absolute paths; unavailableReason checks that every one of them is executable.
constexpr const char* kLosetup = "/usr/sbin/losetup";
constexpr const char* kBlockdev = "/usr/sbin/blockdev";
constexpr const char* kMkfs = "/usr/sbin/mkfs.ext4";
constexpr const char* kMount = "/usr/bin/mount";
constexpr const char* kUmount = "/usr/bin/umount";
constexpr const char* kFsfreeze = "/usr/sbin/fsfreeze";
constexpr const char* kCp = "/usr/bin/cp";
constexpr const char* kTruncate = "/usr/bin/truncate";

// Big enough for a few 5 MB messages in RCV and XMT; sparse, so only what is written costs.
constexpr const char* kOuterSize = "400M";
constexpr const char* kInnerSize = "96M";

// Strips trailing newlines and spaces only, so losetup's "/dev/loop3\n" becomes a usable device
// name.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

// Copy and inner go first: inner.img lives on the outer file system, which cannot be unmounted
// while the inner disk or its loop device still holds that file.
CutDisk::~CutDisk() {
    (void)release(copy_);
    (void)release(inner_);
    (void)release(outer_);
}

std::string CutDisk::unavailableReason() {
    if (::geteuid() != 0) return "not root: loop devices and mounts need root";
    if (!fs::exists("/dev/loop-control")) return "no loop devices (/dev/loop-control)";
    for (const char* program :
         {kLosetup, kBlockdev, kMkfs, kMount, kUmount, kFsfreeze, kCp, kTruncate}) {
        if (::access(program, X_OK) != 0) return std::string(program) + " is missing";
    }
    return {};
}

bool CutDisk::tool(const std::vector<std::string>& argv, std::string* output) {
    int status = -1;
    std::string text = runSystemTool(argv, folder_ + "/tool.out", status);
    if (output != nullptr) *output = trimmed(text);
    // The output reaches the caller even when the tool fails.
    if (status == 0) return true;
    error_ = argv[0];
    for (std::size_t i = 1; i < argv.size(); ++i) error_ += " " + argv[i];
    error_ += ": exit " + std::to_string(status) + ": " + trimmed(text);
    return false;
}

bool CutDisk::attachAndMount(const std::string& image, const std::string& mountPoint,
                             Mounted& disk) {
    std::error_code ignored;
    fs::create_directories(mountPoint, ignored);
    disk.mountPoint = mountPoint;
    // -f takes the first free loop device and --show prints its name into disk.device.
    if (!tool({kLosetup, "-f", "--show", image}, &disk.device)) return false;
    // A loop device left read-only by an earlier user stays so when it is handed out again.
    if (!tool({kBlockdev, "--setrw", disk.device})) return false;
    disk.mounted = tool({kMount, disk.device, mountPoint});
    return disk.mounted;
}

bool CutDisk::release(Mounted& disk) {
    bool ok = true;
    // If umount fails, mounted stays true and the loop device is not detached, so a later release
    // tries both steps again.
    if (disk.mounted) ok = tool({kUmount, disk.mountPoint});
    disk.mounted = disk.mounted && !ok;
    if (!disk.mounted && !disk.device.empty()) {
        // A failed detach also makes the result false; the device name is cleared either way.
        ok = tool({kLosetup, "-d", disk.device}) && ok;
        disk.device.clear();
    }
    return ok;
}

bool CutDisk::open(const std::string& folder) {
    folder_ = folder;
    const std::string image = folder_ + "/outer.img";
    return tool({kTruncate, "-s", kOuterSize, image}) && tool({kMkfs, "-q", "-F", image}) &&
           attachAndMount(image, folder_ + "/outer", outer_);
}

bool CutDisk::makeInner() {
    const std::string image = folder_ + "/outer/inner.img";
    std::error_code ignored;
    // A leftover image from the previous cut is removed, so truncate starts a file of holes rather
    // than keeping the old image's blocks.
    fs::remove(image, ignored);
    return tool({kTruncate, "-s", kInnerSize, image}) && tool({kMkfs, "-q", "-F", image}) &&
           attachAndMount(image, innerMount(), inner_);
}

bool CutDisk::copyAsCut(const std::string& to) {
    // The copy's target must lie outside the outer file system, because writes to it block while
    // it is frozen.
    if (!tool({kFsfreeze, "-f", outer_.mountPoint})) return false;
    const bool copied = tool({kCp, "--sparse=always", folder_ + "/outer/inner.img", to});
    // The thaw is attempted even when the copy failed; otherwise the gateway's writes would stay
    // blocked.
    const bool thawed = tool({kFsfreeze, "-u", outer_.mountPoint});
    return copied && thawed;
}

bool CutDisk::dropInner() {
    return release(inner_);
}

bool CutDisk::mountCopy(const std::string& path) {
    return attachAndMount(path, copyMount(), copy_);
}

bool CutDisk::unmountCopy() {
    return release(copy_);
}
