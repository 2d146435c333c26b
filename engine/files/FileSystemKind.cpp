#include "engine/files/FileSystemKind.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The magic numbers of statfs's f_type (linux/magic.h) of the file systems worth naming when the
// table of mounts does not, and why syncfs is no barrier on those where it is not.
struct KnownKind {
    unsigned long magic;
    const char* name;
    const char* noBarrier;  // null where syncfs reaches the disk
};

constexpr const char* kSmbReason = "CIFS/SMB passes no sync of the whole file system to the server";

constexpr KnownKind kKnownKinds[] = {
    {0xEF53, "ext4", nullptr},  // ext2 and ext3 as well
    {0x58465342, "xfs", nullptr},
    {0x9123683E, "btrfs", nullptr},
    {0x01021994, "tmpfs", nullptr},
    {0xF2F52010, "f2fs", nullptr},
    {0x2FC12FC1, "zfs", nullptr},
    {0x6969, "nfs", "NFS passes no sync of the whole file system to the server"},
    {0xFF534D42, "cifs", kSmbReason},
    {0xFE534D42, "smb2", kSmbReason},
    {0x517B, "smb", kSmbReason},
    {0x01021997, "9p", "9p passes no sync of the whole file system to its server"},
    {0x794C7630, "overlay",
     "overlayfs does not reliably pass a sync of the whole file system to its upper layer"},
    {0x65735546, "fuse",
     "a FUSE file system passes no sync of the whole file system to its server"},
};

constexpr unsigned long kFuseMagic = 0x65735546;

const KnownKind* knownKind(unsigned long magic) {
    for (const KnownKind& kind : kKnownKinds) {
        if (kind.magic == magic) return &kind;
    }
    return nullptr;
}

// The file system type the table of mounts gives the device `device` ("ext4", "fuse.sshfs",
// "fuseblk"); empty when no mount of it is listed (a btrfs subvolume has a device of its own).
std::string mountedType(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    std::string found;
    while (std::getline(mounts, line)) {
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [FIELDS...] - TYPE SOURCE OPTIONS"
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream rest(line.substr(separator + 3));
        rest >> found;  // the last mount of the device wins: it is the one in sight
    }
    return found;
}

}  // namespace

namespace FileSystemKind {

FileSystem::Durability durabilityOf(const std::string& folder) {
    using Way = FileSystem::Durability::Way;
    FileSystem::Durability durability;
    struct statfs fileSystem;
    struct stat folderInfo;
    if (::statfs(folder.c_str(), &fileSystem) != 0 || ::stat(folder.c_str(), &folderInfo) != 0) {
        durability.way = Way::SyncEachFile;
        durability.fileSystem = "unknown";
        durability.reason = std::string("its kind cannot be read: ") + std::strerror(errno);
        return durability;
    }
    const auto magic = static_cast<unsigned long>(fileSystem.f_type);
    const KnownKind* known = knownKind(magic);
    durability.fileSystem = mountedType(folderInfo.st_dev);
    if (durability.fileSystem.empty()) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", magic);
        durability.fileSystem = known ? known->name : hex;
    }
    // fuseblk writes a block device from the kernel, virtiofs passes syncfs to the host.
    const bool syncedByKernel = magic == kFuseMagic && (durability.fileSystem == "fuseblk" ||
                                                        durability.fileSystem == "virtiofs");
    if (known && known->noBarrier && !syncedByKernel) {
        durability.way = Way::SyncEachFile;
        durability.reason = known->noBarrier;
    }
    return durability;
}

}  // namespace FileSystemKind
