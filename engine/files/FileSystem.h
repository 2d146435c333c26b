// FileSystem: the one way the gateway's files reach the disk.
//
// The configuration, the spool, the duplicate stores, the queue counter and the logs are opened,
// written, flushed, renamed, removed, listed and looked at only through this interface, so a test
// can put a fault-injecting file system in its place and make any one of those steps fail. The
// product uses PosixFileSystem (FileSystem::posix()). Every failure comes back as a Status that
// names the file and carries the system's reason. Implementations are safe to use from several
// threads at once; one File is used by one thread at a time.
//
// Making writes durable is the same for every implementation and lives here: syncFileSystemOf
// and makeDurable sync a whole file system through a descriptor kept for the FileSystem's life
// (WritebackWatch), so that a write the disk lost is not missed, or sync each file where a sync
// of the whole file system reaches no disk (durabilityOf).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Status.h"

class WritebackWatch;

// One open file (or folder, for sync). Closed by close() or, silently, by its destructor.
class File {
public:
    virtual ~File() = default;

    // Copies up to `size` bytes to `out` and sets `got` (0 at the end of the file).
    virtual Status read(char* out, std::size_t size, std::size_t& got) = 0;
    // Writes all of `bytes`, or fails.
    virtual Status write(std::string_view bytes) = 0;
    // Waits until what was written is on the disk (for a folder: its names).
    virtual Status sync() = 0;
    // Waits until everything written to the file system that holds this file is on the disk:
    // many files' bytes and names made durable in one step.
    virtual Status syncFileSystem() = 0;
    // Sets the mode bits exactly, whatever the umask or an earlier file had.
    virtual Status setPermissions(mode_t permissions) = 0;
    // Takes an exclusive lock on the file without waiting; `taken` is false when another open of
    // the file, in this process or another, holds it. The lock lasts until this file is closed:
    // by close(), its destructor or the end of the process, however it ends.
    virtual Status tryLock(bool& taken) = 0;
    // Closes the file; a failure here may mean written bytes were lost.
    virtual Status close() = 0;
};

class FileSystem {
public:
    enum class OpenMode {
        Read,       // an existing file, for reading
        ReadWrite,  // an existing file, for update: a read-only file counts as not openable
        Truncate,   // created, or emptied, for writing
        Append,     // created, or kept, for writing at its end
        Folder,     // an existing folder, only to sync its names
    };
    // Whether stat follows a symbolic link or looks at the link itself.
    enum class Links { Follow, Keep };
    enum class Kind { Regular, Folder, Other };
    struct FileInfo {
        Kind kind = Kind::Other;
        std::uint64_t size = 0;     // in bytes, as stored
        mode_t permissions = 0;     // the permission bits (07777 of st_mode)
        std::int64_t modified = 0;  // the last change of its bytes, in seconds since the epoch
        std::uint64_t device = 0;   // the file system that holds it (st_dev)
    };

    FileSystem();
    virtual ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Opens `path`; `permissions` apply when Truncate or Append creates the file (before the
    // umask). `file` is set only when the Status is ok.
    virtual Status open(const std::string& path, OpenMode mode, mode_t permissions,
                        std::unique_ptr<File>& file) = 0;
    // Replaces `to` by `from` in one step.
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Removes a file.
    virtual Status unlink(const std::string& path) = 0;
    // Removes a file or an empty folder.
    virtual Status remove(const std::string& path) = 0;
    // The names in `folder` other than "." and "..", in the order the system gives them.
    virtual Status list(const std::string& folder, std::vector<std::string>& names) = 0;
    // What `path` is; an I/O error (ENOENT) when there is nothing of that name.
    virtual Status stat(const std::string& path, Links links, FileInfo& info) = 0;
    // Creates a folder; an I/O error (EEXIST) when the name is taken.
    virtual Status createFolder(const std::string& path, mode_t permissions) = 0;
    // Sets the mode bits of a file by name.
    virtual Status setPermissions(const std::string& path, mode_t permissions) = 0;

    // How writes on the file system that holds a folder are made durable: most local file systems
    // take one syncfs for all of them; where syncfs reaches no disk (FUSE but fuseblk and
    // virtiofs, NFS, CIFS/SMB, overlayfs, 9p) each file and folder is synced on its own.
    struct Durability {
        enum class Way { SyncFileSystem, SyncEachFile };
        Way way = Way::SyncFileSystem;
        std::string fileSystem;  // the kind found ("ext4", "nfs", "fuse.sshfs", ...)
        std::string reason;      // SyncEachFile: why a sync of the whole file system is not enough

        // "ext4 (one sync for all files)", "nfs (syncs each file: <reason>)".
        std::string text() const;
    };
    // What the file system that holds `folder` is and how it is made durable. When its kind
    // cannot be found out, each file is synced (the way that is right everywhere). This one says
    // one sync for all, as a file system without a disk of its own needs no more.
    virtual Durability durabilityOf(const std::string& folder);

    // Opens now, once, the descriptor through which the file system that holds `folder` is synced,
    // so that a write lost there from now on fails the next syncFileSystemOf or makeDurable of
    // `folder`, even when another program's sync heard of the loss first. They open it themselves
    // on first use, from which on they hear of losses; a run calls this at its start for the
    // folders it writes, before it writes any mail.
    Status watchForLostWrites(const std::string& folder);

    // Waits until everything written on the file system that holds `folder` (files and names)
    // is on the disk: one step for many files instead of a sync of each. Fails when a write there
    // was lost since `folder` was last synced (see watchForLostWrites). Where durabilityOf says
    // syncfs reaches no disk, every file in `folder` and then `folder` itself are synced instead.
    // The failure names `folder` or the file.
    Status syncFileSystemOf(const std::string& folder);

    // Makes durable what was written in `folder` since the last time: the bytes of `files` (paths
    // in `folder`) and the names in `folder`. One syncfs where durabilityOf says so (as
    // syncFileSystemOf), else a sync of each of `files` and then of `folder`. The failure names
    // the file or the folder.
    Status makeDurable(const std::string& folder, const std::vector<std::string>& files);

    // Makes durable the renames from folder `from` into folder `to` since the last time: one
    // syncfs where durabilityOf says so, through `to` (so that `to` hears of a lost write), else
    // a sync of `to` and then of `from`. The failure names the folder.
    Status makeMoveDurable(const std::string& from, const std::string& to);

    // The real file system; one shared instance.
    static std::shared_ptr<FileSystem> posix();

private:
    // Opens `path` and syncs it (its bytes, or a folder's names).
    Status syncOne(const std::string& path, OpenMode mode);
    // Syncs every regular file in `folder`, then `folder`.
    Status syncEachFileIn(const std::string& folder);

    const std::unique_ptr<WritebackWatch> writebackWatch_;
};
