// What the next session makes of the files a killed one left in RCV: the ids of complete pairs
// (wherever the upload moved them) come back for the stores, what was half written goes, and
// nothing that belongs to another mailbox, a complete pair or a pair in the middle of an
// upload's move is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/spool/PairIds.h"
#include "engine/spool/QueueRecovery.h"
#include "engine/spool/QueueWriter.h"
#include "engine/spool/Spool.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

class QueueRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { Spool(work.folder()).createFolders(); }

    void place(const std::string& name, const std::string& bytes = "x\r\n") {
        writeBytes(work.file(name), bytes);
    }
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.file(folder))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempWorkFolder work;
};

TEST_F(QueueRecoveryTest, ReturnsTheIdsOfCompletePairsAndRemovesWhatWasHalfWritten) {
    const PairIds ids{"uid-7", "key7"};
    ASSERT_TRUE(PairIds::write(work.folder().fileSystem(), work.file("RCV/0-7.ids"), ids));
    place("RCV/0-7.rcp");
    place("RCV/0-7.rcv");
    // Moved on by an upload, its recipient file not yet: it follows.
    ASSERT_TRUE(PairIds::write(work.folder().fileSystem(), work.file("RCV/0-8.ids"), {"u8", ""}));
    place("RCV/0-8.rcp");
    place("XMT/0-8.rcv");
    // Killed before the rename: not complete.
    place("RCV/0-9.ids", "u9\r\n\r\n");
    place("RCV/0-9.rcp");
    place("RCV/0-9.partial");
    // Killed while writing the recipient file, and while writing the message file.
    place("RCV/0-10.rcp");
    place("RCV/0-11.rcp");
    place("RCV/0-11.partial");
    // Another mailbox's files, and a name with some other file beside it, are not ours to touch.
    place("RCV/1-12.rcp");
    place("RCV/1-12.partial");
    place("RCV/0-13.rcp");
    place("RCV/0-13.other");

    const QueueRecovery recovery(work.folder(), 0);
    const QueueRecovery::Result result = recovery.scan();
    ASSERT_TRUE(result.failure.ok()) << result.failure.toString();
    ASSERT_EQ(result.pending.size(), 2u);
    EXPECT_EQ(result.pending[0].baseName, "0-7");
    EXPECT_EQ(result.pending[0].ids.uid, "uid-7");
    EXPECT_EQ(result.pending[0].ids.messageIdKey, "key7");
    EXPECT_EQ(result.pending[1].baseName, "0-8");
    EXPECT_EQ(result.pending[1].ids.uid, "u8");
    EXPECT_EQ(result.removed.size(), 6u);
    EXPECT_EQ(result.moved.size(), 1u);
    EXPECT_EQ(entries("RCV"),
              (std::vector<std::string>{"0-13.other", "0-13.rcp", "0-7.ids", "0-7.rcp", "0-7.rcv",
                                        "0-8.ids", "1-12.partial", "1-12.rcp"}));
    EXPECT_TRUE(fileExists(work.file("XMT/0-8.rcp")));  // the move finished
    EXPECT_TRUE(recovery.release("0-7"));
    EXPECT_FALSE(fileExists(work.file("RCV/0-7.ids")));
}

// An upload's move stopped between its two renames (the message file goes first): the recipient
// file follows, unless the message file of its name is an older pair's.
TEST_F(QueueRecoveryTest, ARecipientFileLeftBehindByAMoveFollowsItsMessageFile) {
    place("RCV/0-5.rcp", "S@X\r\nA@LOCAL\r\n");
    place("XMT/0-5.rcv");
    place("RCV/0-6.rcp");
    place("RCV/0-6.ids", "u6\r\n\r\n");
    place("FAILED/0-6.rcv");
    place("RCV/0-7.rcp");
    place("RCV/0-7.partial");  // a pair in progress whose number an older delivered pair had
    place("XMT/0-7.rcv");
    place("RCV/0-8.rcp");
    place("XMT/0-8.rcv");
    std::filesystem::last_write_time(
        work.file("XMT/0-8.rcv"),
        std::filesystem::last_write_time(work.file("RCV/0-8.rcp")) - std::chrono::hours(30));

    const QueueRecovery::Result result = QueueRecovery(work.folder(), 0).scan();
    ASSERT_TRUE(result.failure.ok()) << result.failure.toString();
    ASSERT_EQ(result.moved.size(), 2u);
    EXPECT_EQ(result.moved[0].to, work.file("XMT/0-5.rcp"));
    EXPECT_EQ(readBytes(work.file("XMT/0-5.rcp")), "S@X\r\nA@LOCAL\r\n");
    EXPECT_EQ(result.moved[1].to, work.file("FAILED/0-6.rcp"));
    ASSERT_EQ(result.pending.size(), 1u);  // its keys still go to the stores
    EXPECT_EQ(result.pending[0].baseName, "0-6");
    EXPECT_EQ(entries("RCV"), (std::vector<std::string>{"0-6.ids", "0-8.rcp"}));
    EXPECT_FALSE(fileExists(work.file("XMT/0-7.rcp")));
}

// What a power cut leaves of pairs renamed before their bytes reached the disk (as an earlier
// version wrote them): removed, ids file first, and the mailbox goes on; its messages are still
// on the server.
TEST_F(QueueRecoveryTest, RemovesAPairThatAPowerCutLeftEmptyOrNulAndGoesOn) {
    const std::string nul(40, '\0');
    struct Case {
        std::string ids;
        std::string rcp;
        std::string rcv;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"u\r\nk\r\n", "A@B\r\n", "", "empty"},
        {"u\r\nk\r\n", "A@B\r\n", nul, "every byte is NUL"},
        {"u\r\nk\r\n", nul, "text\r\n", "every byte is NUL"},
        {"", "A@B\r\n", "text\r\n", "not the two lines of a pair's keys"},
        {"only one line\r\n", "A@B\r\n", "text\r\n", "not the two lines of a pair's keys"},
        {std::string("\0\0\0\r\n\0\r\n", 7), "A@B\r\n", "text\r\n",
         "not the two lines of a pair's keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        place("RCV/0-3.ids", c.ids);
        place("RCV/0-3.rcp", c.rcp);
        place("RCV/0-3.rcv", c.rcv);
        place("RCV/0-4.ids", "u4\r\n\r\n");  // a whole pair beside it is kept
        place("RCV/0-4.rcp");
        place("RCV/0-4.rcv");

        const QueueRecovery::Result result = QueueRecovery(work.folder(), 0).scan();
        ASSERT_TRUE(result.failure.ok()) << result.failure.toString();
        ASSERT_EQ(result.pending.size(), 1u);
        EXPECT_EQ(result.pending[0].baseName, "0-4");
        ASSERT_EQ(result.damaged.size(), 3u);
        EXPECT_EQ(result.damaged[0].path, work.file("RCV/0-3.ids"));
        EXPECT_NE(result.damaged[0].why.find(c.why), std::string::npos) << result.damaged[0].why;
        EXPECT_EQ(entries("RCV"), (std::vector<std::string>{"0-4.ids", "0-4.rcp", "0-4.rcv"}));
    }
}

TEST_F(QueueRecoveryTest, AnUnlistableSpoolOrADamagedPairThatStaysIsAFailure) {
    auto files = std::make_shared<FaultyFileSystem>();
    files->fail(FaultyFileSystem::Step::List, "RCV", EIO);
    QueueRecovery::Result result = QueueRecovery(WorkFolder(work.path(), files), 0).scan();
    EXPECT_EQ(result.failure.errorNumber(), EIO);

    files->heal();
    place("RCV/0-3.ids", "");
    place("RCV/0-3.rcv");
    files->fail(FaultyFileSystem::Step::Unlink, "0-3.ids", EACCES);
    result = QueueRecovery(WorkFolder(work.path(), files), 0).scan();
    EXPECT_EQ(result.failure.errorNumber(), EACCES);
    EXPECT_TRUE(result.pending.empty());
}

// A pair that cannot be published never leaves an ids file that would pass for a complete
// pair's: while the ids file cannot be removed, the temporary message file stays beside it.
TEST_F(QueueRecoveryTest, AFailedPairLeavesNothingThatPassesForComplete) {
    auto files = std::make_shared<FaultyFileSystem>();
    const WorkFolder folder(work.path(), files);
    files->fail(FaultyFileSystem::Step::Rename, "0-1.rcv", EIO);
    files->fail(FaultyFileSystem::Step::Unlink, "0-1.ids", EIO);
    QueueWriter writer(folder, 0);
    ASSERT_TRUE(writer.beginPair("A@B"));
    ASSERT_TRUE(writer.finishPair("text\r\n", QueueWriter::Warning::None, {"u1", ""}));
    EXPECT_FALSE(writer.flushToDisk());
    writer.discardUnpublished();
    EXPECT_EQ(entries("RCV"), (std::vector<std::string>{"0-1.ids", "0-1.partial", "0-1.rcp"}));

    files->heal();
    const QueueRecovery::Result result = QueueRecovery(folder, 0).scan();
    EXPECT_TRUE(result.pending.empty());
    EXPECT_TRUE(entries("RCV").empty());
}

}  // namespace
