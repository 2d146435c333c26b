// Requeue stopped between its two moves, as a kill or a power cut leaves it: requeued again, the
// pair is whole in RCV under its own name, and the moves are made durable in one sync.
#include <gtest/gtest.h>

#include "engine/spool/FailedRequeue.h"
#include "engine/spool/Spool.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

TEST(FailedRequeue, APairStoppedBetweenItsMovesIsMovedOnUnderItsOwnName) {
    TempWorkFolder work;
    auto files = std::make_shared<FaultyFileSystem>();
    const WorkFolder folder(work.path(), files);
    Spool(folder).createFolders();
    writeBytes(work.file("RCV/0-3.rcp"), "S@X\r\nA@LOCAL\r\n");
    writeBytes(work.file("FAILED/0-3.rcv"), "text\r\r\n");

    const FailedRequeue::Moved moved = FailedRequeue::requeue(folder, "0-3", nullptr);
    ASSERT_TRUE(moved.status.ok()) << moved.status.toString();
    EXPECT_EQ(moved.to, "0-3");
    EXPECT_EQ(readBytes(work.file("RCV/0-3.rcp")), "S@X\r\nA@LOCAL\r\n");
    EXPECT_EQ(readBytes(work.file("RCV/0-3.rcv")), "text\r\r\n");
    EXPECT_FALSE(fileExists(work.file("FAILED/0-3.rcv")));

    EXPECT_TRUE(FailedRequeue::makeDurable(folder).ok());
    EXPECT_EQ(files->count(FaultyFileSystem::Step::SyncFileSystem, "/FAILED"), 1);
    files->fail(FaultyFileSystem::Step::SyncFileSystem, "/FAILED", EIO);
    EXPECT_EQ(FailedRequeue::makeDurable(folder).errorNumber(), EIO);
}

}  // namespace
