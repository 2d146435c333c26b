// The spool's syncs on real file systems: a disk that loses writes must fail the sync that
// follows, even when another program's sync heard of the loss first; and where a sync of the
// whole file system reaches no disk, each file is synced instead, so that the syncs reach the
// file system's server.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/PosixFileSystem.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/mounts/MountedFolders.h"

namespace {

using Way = FileSystem::Durability::Way;
using Step = FaultyFileSystem::Step;

#define SKIP_WITHOUT_MOUNTS()                                                             \
    do {                                                                                  \
        if (std::string why = whyMountsCannotBeMade(); !why.empty()) GTEST_SKIP() << why; \
    } while (0)

// Writes `bytes` to a new file through `files`.
void writeFile(FileSystem& files, const std::string& path, const std::string& bytes) {
    std::unique_ptr<File> file;
    ASSERT_TRUE(files.open(path, FileSystem::OpenMode::Truncate, 0600, file).ok()) << path;
    ASSERT_TRUE(file->write(bytes).ok()) << path;
    ASSERT_TRUE(file->close().ok()) << path;
}

TEST(LostWrites, TheKeptDescriptorHearsOfALossAnotherProgramHeardOfFirst) {
    SKIP_WITHOUT_MOUNTS();
    TempWorkFolder scratch;
    LosingDisk disk(scratch.path());
    ASSERT_TRUE(disk.mounted()) << "see " << scratch.file("tools.log");
    const std::string rcv = disk.folder() + "/RCV";
    const std::string xmt = disk.folder() + "/XMT";
    {
        auto gateway = std::make_shared<PosixFileSystem>();
        ASSERT_TRUE(gateway->createFolder(rcv, 0700).ok());
        ASSERT_TRUE(gateway->createFolder(xmt, 0700).ok());
        ASSERT_TRUE(gateway->syncFileSystemOf(rcv).ok());
        // As a run starts: before any mail is written.
        ASSERT_TRUE(gateway->watchForLostWrites(rcv).ok());
        ASSERT_TRUE(gateway->watchForLostWrites(xmt).ok());

        ASSERT_TRUE(disk.loseWrites());
        writeFile(*gateway, rcv + "/0-1.rcv", std::string(8 << 20, 'm'));
        // Another program syncs the disk first and is told of the loss...
        EXPECT_FALSE(
            runSystemTool({"/usr/bin/sync", "-f", disk.folder()}, scratch.file("tools.log")))
            << "the disk did not lose the write: the test shows nothing";
        // ... which a descriptor opened now would never hear of.
        EXPECT_TRUE(std::make_shared<PosixFileSystem>()->syncFileSystemOf(rcv).ok());

        const Status spool = gateway->syncFileSystemOf(rcv);
        EXPECT_TRUE(spool.isIoError());
        EXPECT_EQ(spool.path(), rcv);
        // The loop device fails the writes for want of room; what reaches the sync is either.
        EXPECT_TRUE(spool.errorNumber() == EIO || spool.errorNumber() == ENOSPC)
            << spool.toString();
        // Each folder watched is told once, through the same descriptor: XMT has not been yet.
        EXPECT_FALSE(gateway->makeDurable(xmt, {}).ok());
        EXPECT_TRUE(gateway->syncFileSystemOf(rcv).ok()) << "told of the same loss twice";
    }  // the kept descriptor goes with its FileSystem, so the disk can be unmounted
}

struct MountCase {
    const char* name;
    Way way;
};

// What each kind of mount says, and the syncs each makes for three queue files.
class SpoolOnMount : public ::testing::TestWithParam<MountCase> {};

TEST_P(SpoolOnMount, SyncsTheWayItsFileSystemNeeds) {
    SKIP_WITHOUT_MOUNTS();
    const MountCase mount = GetParam();
    TempWorkFolder scratch;
    std::unique_ptr<LosingDisk> disk;
    std::unique_ptr<PlainMount> plain;
    std::unique_ptr<TracedBindMount> fuse;
    std::string root;
    if (std::string(mount.name) == "ext4") {
        disk = std::make_unique<LosingDisk>(scratch.path());
        root = disk->mounted() ? disk->folder() : "";
    } else if (std::string(mount.name) == "fuse") {
        fuse = std::make_unique<TracedBindMount>(scratch.path());
        root = fuse->mounted() ? fuse->folder() : "";
    } else {
        plain = std::make_unique<PlainMount>(scratch.path(), mount.name);
        root = plain->mounted() ? plain->folder() : "";
    }
    ASSERT_FALSE(root.empty()) << "not mounted; see " << scratch.file("tools.log");
    const std::string rcv = root + "/RCV";
    std::vector<std::string> pair;
    {
        auto files = std::make_shared<FaultyFileSystem>();  // counts the steps
        const FileSystem::Durability durability = files->durabilityOf(root);
        EXPECT_EQ(durability.way, mount.way) << durability.text();
        EXPECT_EQ(durability.fileSystem, mount.name);
        EXPECT_EQ(durability.reason.empty(), mount.way == Way::SyncFileSystem);

        ASSERT_TRUE(files->createFolder(rcv, 0700).ok());
        for (const char* name : {"/0-1.rcp", "/0-1.rcv", "/0-1.ids"}) {
            pair.push_back(rcv + name);
            writeFile(*files, pair.back(), "queued\n");
        }
        ASSERT_TRUE(files->makeDurable(rcv, pair).ok());
        if (mount.way == Way::SyncFileSystem) {
            EXPECT_EQ(files->count(Step::SyncFileSystem, root), 1);
            EXPECT_EQ(files->count(Step::Sync, root), 0);
        } else {
            EXPECT_EQ(files->count(Step::SyncFileSystem, root), 0);
            for (const std::string& path : pair) EXPECT_EQ(files->count(Step::Sync, path), 1);
            EXPECT_EQ(files->count(Step::Sync, root), 4) << "each file, then the folder's names";
            // Without the list of files, every file in the folder.
            ASSERT_TRUE(files->syncFileSystemOf(rcv).ok());
            EXPECT_EQ(files->count(Step::Sync, root), 8);
        }
    }
    if (fuse) {
        // The server syncs each file twice (makeDurable, syncFileSystemOf); it does not sync
        // folders, and hears nothing of a sync of the whole file system.
        EXPECT_EQ(fuse->unmountAndCountServerSyncs(), 6)
            << "see " << scratch.file("server-syncs.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Mounts, SpoolOnMount,
                         ::testing::Values(MountCase{"ext4", Way::SyncFileSystem},
                                           MountCase{"tmpfs", Way::SyncFileSystem},
                                           MountCase{"overlay", Way::SyncEachFile},
                                           MountCase{"fuse", Way::SyncEachFile}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
