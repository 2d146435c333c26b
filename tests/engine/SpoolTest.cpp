/*
 * Tests the spool: its queue counter in rxnumber.cnt, creation of its folders, the list of
 * messages waiting in RCV, and moving a message's .rcv/.rcp pair to another folder. Each call to
 * NextQueueNumber reads the counter, hands out the next number and stores it back as bare decimal
 * text. Numbers run from 1 to 9998 and then wrap, and unreadable or out-of-range contents restart
 * at 1. Faults come from a FaultyFileSystem or from a folder placed where a file should be, and
 * they show that a failed write is reported as an I/O error naming the counter while the number is
 * still handed out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/spool/Spool.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// The next number, from a counter that is written back.
int next(const Spool& spool) {
    int number = 0;
    EXPECT_TRUE(spool.NextQueueNumber(number).ok());
    return number;
}

// The next number, from a counter that cannot be written back.
int nextUnwritten(const Spool& spool, const std::string& counter) {
    int number = 0;
    const Status written = spool.NextQueueNumber(number);
    EXPECT_TRUE(written.isIoError());
    EXPECT_EQ(written.path(), counter);
    return number;
}

TEST(QueueCounter, StartsAt1WithoutAFileAndStoresTheBareNumber) {
    TempWorkFolder work;
    Spool spool(work.folder());
    EXPECT_EQ(next(spool), 1);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "1");
    EXPECT_EQ(next(spool), 2);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "2");
}

TEST(QueueCounter, ReadsTheFileAsPercentDAndRestartsOnAnythingElse) {
    struct Case {
        std::string stored;
        int next;
    };
    // The stored text is read like %d: leading spaces and a plus sign are accepted and trailing
    // text is ignored, so "  41\r\n" and "41abc" both give 42. Zero, negatives, overflow, an empty
    // file or a leading NUL restart at 1, and so does any value whose successor would pass 9998:
    // "9997" gives 9998, but "9998" gives 1.
    const Case cases[] = {
        {"41", 42},
        {"  41\r\n", 42},
        {"41abc", 42},
        {"+7", 8},
        {"9997", 9998},
        {"9998", 1},
        {"9999", 1},
        {"0", 1},
        {"", 1},
        {"text", 1},
        {"-5", 1},
        {"-1", 1},
        {"99999999999999999999999999", 1},
        {"2147483647", 1},
        {std::string("\0"
                     "12",
                     3),
         1},
    };
    for (const Case& c : cases) {
        TempWorkFolder work;
        writeBytes(work.file("rxnumber.cnt"), c.stored);
        // A fresh Spool is built for each case, so nothing is carried over, and afterwards the
        // file must hold the number just handed out.
        EXPECT_EQ(next(Spool(work.folder())), c.next) << c.stored;
        EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), std::to_string(c.next));
    }
}

TEST(QueueCounter, WrapsFrom9998To1) {
    TempWorkFolder work;
    writeBytes(work.file("rxnumber.cnt"), "9997");
    Spool spool(work.folder());
    EXPECT_EQ(next(spool), 9998);
    // The number after 9998 is 1, and the file is rewritten to hold 1.
    EXPECT_EQ(next(spool), 1);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "1");
}

TEST(QueueCounter, AnUnwritableCounterGivesTheSameNumberAgain) {
    TempWorkFolder work;
    // A folder in the counter's place can be neither read nor written as a file.
    ASSERT_EQ(::mkdir(work.file("rxnumber.cnt").c_str(), 0700), 0);
    Spool spool(work.folder());
    // The counter can be neither read nor stored, so it counts as absent and 1 comes out; because
    // nothing is stored, the next call gives 1 again.
    EXPECT_EQ(nextUnwritten(spool, work.file("rxnumber.cnt")), 1);
    EXPECT_EQ(nextUnwritten(spool, work.file("rxnumber.cnt")), 1);
}

TEST(QueueCounter, AFailedWriteIsReportedAndTheNumberComesAgain) {
    TempWorkFolder work;
    writeBytes(work.file("rxnumber.cnt"), "41");
    auto files = std::make_shared<FaultyFileSystem>();
    Spool spool(WorkFolder(work.path(), files));
    // The disk is full: the truncating open succeeds, the number is not written.
    files->fail(FaultyFileSystem::Step::Write, "rxnumber.cnt", ENOSPC, 1);
    int number = 0;
    const Status written = spool.NextQueueNumber(number);
    // The status reports the failed write, but the number is still filled in.
    EXPECT_EQ(number, 42);
    EXPECT_EQ(written.toString(),
              "I/O error: " + work.file("rxnumber.cnt") + ": No space left on device");
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "");
    // Emptied, the counter starts again at 1.
    EXPECT_EQ(next(spool), 1);

    files->fail(FaultyFileSystem::Step::Close, "rxnumber.cnt", EIO, 1);
    // The previous call stored 1, so 2 comes out here while the failure at close is reported.
    EXPECT_EQ(nextUnwritten(spool, work.file("rxnumber.cnt")), 2);
}

TEST(Spool, CreatesTheFiveFoldersAndIgnoresExistingOnes) {
    TempWorkFolder work;
    ASSERT_EQ(::mkdir(work.file("XMT").c_str(), 0700), 0);
    writeBytes(work.file("XMT/kept"), "x");
    // A plain file named LOGS blocks that folder; createFolders must leave the file alone and
    // still create the others.
    writeBytes(work.file("LOGS"), "a file in the way");
    Spool spool(work.folder());
    spool.createFolders();
    for (const char* name : {"RCV", "XMT", "FAILED", "UIDL"}) {
        EXPECT_TRUE(std::filesystem::is_directory(work.file(name))) << name;
    }
    EXPECT_EQ(readBytes(work.file("XMT/kept")), "x");
    EXPECT_FALSE(std::filesystem::is_directory(work.file("LOGS")));
    spool.createFolders();  // again: nothing changes, nothing fails
    EXPECT_TRUE(std::filesystem::is_directory(work.file("RCV")));
}

TEST(Spool, ListsTheWaitingMessagesAndMovesPairsOn) {
    TempWorkFolder work;
    auto files = std::make_shared<FaultyFileSystem>();
    const Spool spool(WorkFolder(work.path(), files));
    spool.createFolders();
    // Only names ending exactly in .rcv are expected in the list, and names starting with a dot
    // are left out, so .hidden.rcv and .rcv are skipped along with x.rcv.bak and 0-3.partial.
    for (const char* name : {"0-1.rcv", "0-1.rcp", "0-2.rcv", "0-2.rcp", ".hidden.rcv", "x.rcv.bak",
                             ".rcv", "0-3.partial"}) {
        writeBytes(work.file(std::string("RCV/") + name), name);
    }
    ASSERT_EQ(::mkdir(work.file("RCV/folder.rcv").c_str(), 0700), 0);
    std::vector<std::string> waiting = spool.waitingMessages();
    std::sort(waiting.begin(), waiting.end());
    // folder.rcv appears in the listing by its name alone, yet isWaiting rejects it because it is
    // a directory.
    EXPECT_EQ(waiting, (std::vector<std::string>{"0-1.rcv", "0-2.rcv", "folder.rcv"}));
    EXPECT_FALSE(spool.isWaiting("folder.rcv"));

    // An empty folder in the way is cleared; a failed move leaves that file in RCV.
    ASSERT_EQ(::mkdir(work.file("XMT/0-1.rcv").c_str(), 0700), 0);
    // Both halves of pair 0-1 reach XMT with their contents intact.
    EXPECT_TRUE(spool.movePair("0-1", WorkFolder::Folder::Xmt).ok());
    EXPECT_EQ(readBytes(work.file("XMT/0-1.rcv")), "0-1.rcv");
    EXPECT_EQ(readBytes(work.file("XMT/0-1.rcp")), "0-1.rcp");
    // Only the rename of 0-2.rcv fails, so its .rcp half still reaches FAILED and the pair ends up
    // split, with the status path naming the .rcv that stayed behind.
    files->fail(FaultyFileSystem::Step::Rename, "0-2.rcv", EIO);
    const Status moved = spool.movePair("0-2", WorkFolder::Folder::Failed);
    EXPECT_EQ(moved.path(), work.file("RCV/0-2.rcv"));
    EXPECT_TRUE(fileExists(work.file("RCV/0-2.rcv")));
    EXPECT_TRUE(fileExists(work.file("FAILED/0-2.rcp")));
    EXPECT_FALSE(spool.isWaiting("0-1.rcv"));
    EXPECT_TRUE(spool.isWaiting("0-2.rcv"));
}

}  // namespace
