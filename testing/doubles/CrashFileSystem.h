// CrashFileSystem: the real file system under one folder, with a record of what is not on the
// disk yet, to put that folder in any state a power cut could leave it in on ext4.
//
// Every step goes to the real file system, so the code under test sees its files as usual. Beside
// that, the double keeps what a sync has made durable apart from what has not: names created,
// renamed or removed (a folder's sync makes its names durable) and the bytes of each file (its
// sync makes them durable); the file system's sync makes everything durable. Syncs are only
// recorded: the real disk is never waited for. A power cut may then keep or lose each name step
// that is not durable, in any choice that keeps the order of the steps on one name (a rename is
// lost when the create of its file is), and leave a file whose bytes were not durable with its
// old bytes, none, a prefix of the new ones (ending where a write ended) or as many NUL bytes as
// it had grown (its length reached the disk, its blocks did not). A rename kept with its file's
// bytes lost is one of those states.
//
// cutPowerAfter(n) ends the session at a given step: from the n-th step that would change the
// disk on, every such step fails with EIO (reads still work), as nothing more reaches the disk;
// the code goes on as it would after a failed write, which shows what it would tell a server.
// crashStates() lists the states a cut now can leave, or a sample drawn with a seed when there
// are more; restart(state) puts one of them in the folder, as the machine finds it after the
// cut, with everything durable (writeState puts it in another folder). Paths outside the folder go
// to the real file system untracked. Safe from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/files/FileSystem.h"
#include "platform/Mutex.h"

class CrashFileSystem final : public FileSystem {
public:
    // One state a power cut can leave: which of the steps not yet durable reached the disk and
    // which bytes each file not yet durable holds.
    struct CrashState {
        std::vector<bool> keptNameSteps;   // one per name step not yet durable, in order
        std::map<int, std::string> bytes;  // by file, for the files whose bytes were not durable
        std::string description;           // what was lost, for a failure message
    };

    // Tracks `root` (an existing folder) and takes all that is in it now as durable.
    explicit CrashFileSystem(std::string root);

    // Takes all that is in the folder now as durable again, and forgets any cut: for files put
    // there without this file system, and after restart.
    void settle();
    // From the `steps`-th step that would change the disk on (counting from now, 0: the next
    // one), every such step fails with EIO. Syncs count as steps.
    void cutPowerAfter(std::size_t steps);
    // The steps that changed, or would have changed, the disk since the last settle.
    std::size_t stepsTaken() const;
    // What each of them was ("write RCV/0-1.rcp", "sync file system RCV", ...), in order.
    std::vector<std::string> steps() const;

    // Every state a power cut now can leave when there are at most `limit`; otherwise `limit`
    // states drawn with `seed` (the same seed draws the same states).
    std::vector<CrashState> crashStates(std::size_t limit, std::uint32_t seed) const;
    // Replaces what is in the folder by `state`, taken from the last crashStates, and settles.
    void restart(const CrashState& state);
    // Puts `state` in another (existing) folder, in place of what it holds, as if the disk had
    // been moved there; this file system and its folder stay as they are, so that every state
    // of one cut can be written from one run.
    void writeState(const CrashState& state, const std::string& folder) const;

    Status open(const std::string& path, OpenMode mode, mode_t permissions,
                std::unique_ptr<File>& file) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status unlink(const std::string& path) override;
    Status remove(const std::string& path) override;
    Status list(const std::string& folder, std::vector<std::string>& names) override;
    Status stat(const std::string& path, Links links, FileInfo& info) override;
    Status createFolder(const std::string& path, mode_t permissions) override;
    Status setPermissions(const std::string& path, mode_t permissions) override;

    // For the files this double opens.
    Status wrote(const std::string& path, int inode, std::uint64_t offset, std::string_view bytes,
                 File& real);
    Status syncedFile(const std::string& path, int inode, File& real);
    Status syncedFolder(const std::string& path, File& real);
    Status syncedAll(const std::string& path, File& real);
    std::uint64_t sizeOf(int inode) const;
    void permissionsSet(int inode, mode_t permissions);

private:
    struct Entry {
        bool folder = false;
        int inode = -1;  // for a file
    };
    using Names = std::map<std::string, Entry>;  // by path relative to the root
    struct Inode {
        std::string bytes;    // as the code sees them now
        std::string durable;  // as they are on the disk
        bool dirty = false;   // bytes written since the last sync of the file
        bool truncated = false;
        std::set<std::size_t> writeEnds;  // where the writes since that sync ended
        mode_t permissions = 0600;
    };
    struct NameStep {
        enum class Kind { Create, CreateFolder, Rename, Unlink, RemoveFolder } kind;
        std::string path;
        std::string to;  // for a rename
        int inode = -1;  // for a create
        std::string text() const;
    };

    // The path relative to the root, or false for a path outside it.
    bool tracked(const std::string& path, std::string& relative) const;
    // Counts a step that changes the disk; the EIO of a cut, naming `path`.
    Status step(const char* what, const std::string& path) REQUIRES(mutex_);
    void record(NameStep nameStep) REQUIRES(mutex_);
    // Makes the name steps of `chosen` (and the steps on the same names before them) durable.
    void makeNamesDurable(const std::vector<bool>& chosen) REQUIRES(mutex_);
    std::vector<bool> earlierOnSameNames(std::vector<bool> chosen) const REQUIRES(mutex_);
    // The bytes a cut may leave in a file not durable, with what each one is.
    std::vector<std::pair<std::string, std::string>> byteChoices(const Inode& inode) const;
    static void apply(Names& names, const NameStep& nameStep);
    void scan() REQUIRES(mutex_);
    void write(const CrashState& state, const std::string& folder) const REQUIRES(mutex_);

    const std::shared_ptr<FileSystem> real_;
    const std::string root_;
    mutable Mutex mutex_;
    Names live_ GUARDED_BY(mutex_);
    Names durable_ GUARDED_BY(mutex_);
    std::map<int, Inode> inodes_ GUARDED_BY(mutex_);
    std::vector<NameStep> pending_ GUARDED_BY(mutex_);
    int nextInode_ GUARDED_BY(mutex_) = 0;
    std::vector<std::string> stepNames_ GUARDED_BY(mutex_);
    std::size_t steps_ GUARDED_BY(mutex_) = 0;
    std::size_t cutAt_ GUARDED_BY(mutex_) = SIZE_MAX;
};
