// FileSystemKind: what file system holds a folder, and whether a sync of the whole file system
// (syncfs) reaches its disk there.
//
// The kind comes from statfs (the file system's magic number) and its name from the system's
// table of mounts (/proc/self/mountinfo, the line of the folder's device): "ext4", "nfs4",
// "fuse.sshfs". syncfs is no barrier where the kernel hands it to no one: FUSE (but fuseblk,
// whose kernel side writes a block device, and virtiofs), NFS, CIFS/SMB, 9p, and overlayfs (a
// container's writable layer, whose upper layer it does not reliably reach). Reads only; any
// thread.
#pragma once

#include <string>

#include "engine/files/FileSystem.h"

namespace FileSystemKind {

// How the file system that holds `folder` is made durable; SyncEachFile, with the reason, when
// its kind cannot be read.
FileSystem::Durability durabilityOf(const std::string& folder);

}  // namespace FileSystemKind
