#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/spool/Spool.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

TEST(QueueCounter, StartsAt1WithoutAFileAndStoresTheBareNumber) {
    TempWorkFolder work;
    Spool spool(work.folder());
    EXPECT_EQ(spool.NextQueueNumber(), 1);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "1");
    EXPECT_EQ(spool.NextQueueNumber(), 2);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "2");
}

TEST(QueueCounter, ReadsTheFileAsPercentDAndRestartsOnAnythingElse) {
    struct Case {
        std::string stored;
        int next;
    };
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
        EXPECT_EQ(Spool(work.folder()).NextQueueNumber(), c.next) << c.stored;
        EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), std::to_string(c.next));
    }
}

TEST(QueueCounter, WrapsFrom9998To1) {
    TempWorkFolder work;
    writeBytes(work.file("rxnumber.cnt"), "9997");
    Spool spool(work.folder());
    EXPECT_EQ(spool.NextQueueNumber(), 9998);
    EXPECT_EQ(spool.NextQueueNumber(), 1);
    EXPECT_EQ(readBytes(work.file("rxnumber.cnt")), "1");
}

TEST(QueueCounter, AnUnwritableCounterGivesTheSameNumberAgain) {
    TempWorkFolder work;
    // A folder in the counter's place can be neither read nor written as a file.
    ASSERT_EQ(::mkdir(work.file("rxnumber.cnt").c_str(), 0700), 0);
    Spool spool(work.folder());
    EXPECT_EQ(spool.NextQueueNumber(), 1);
    EXPECT_EQ(spool.NextQueueNumber(), 1);
}

TEST(Spool, CreatesTheFiveFoldersAndIgnoresExistingOnes) {
    TempWorkFolder work;
    ASSERT_EQ(::mkdir(work.file("XMT").c_str(), 0700), 0);
    writeBytes(work.file("XMT/kept"), "x");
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

}  // namespace
