/*
 * Checks how loadConfig, loadConfigForEdit and saveSettings handle VLQRIN.CFG, a ConfigRecord of
 * ConfigRecord::kSize bytes in which each 0x0A byte is stored as 0x0D 0x0A. A file that is too
 * short is reported as damaged, and a missing file means not configured; in both cases the record
 * is reset, and the edit path starts from defaults. Saving writes a .tmp file first, keeps the
 * previous good file as VLQRIN.BAK and leaves both owner-only. FaultyFileSystem injects open and
 * write failures by step and file name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>

#include "engine/config/ConfigFile.h"
#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// The mailbox table starts at 66176 with 592-byte entries, and maxSize sits 588 bytes into an
// entry.
constexpr std::size_t kMaxSizeOffset0 = 66176 + 588;        // mailboxes[0].maxSize
constexpr std::size_t kMaxSizeOffset1 = 66176 + 592 + 588;  // mailboxes[1].maxSize

// The record is 142628 bytes, so the tests keep it on the heap.
std::unique_ptr<ConfigRecord> newRecord() {
    return std::make_unique<ConfigRecord>();
}

// Gives only the permission bits; a failed stat leaves the struct zeroed and so returns 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// maxSize 10 is 0x0A in its first little-endian byte and gets stored as CR LF, while 26 (0x1A) is
// written as it is, making the file one byte longer than the record.
TEST(ConfigFile, StoresLfAsCrLfAndKeeps0x1aAsItIs) {
    TempWorkFolder work;
    auto record = newRecord();
    record->mailboxes[0].server.assign("pop");
    record->mailboxes[0].maxSize = 10;
    record->mailboxes[1].server.assign("pop");
    record->mailboxes[1].maxSize = 26;
    record->smtpServer.assign("smtp");
    ASSERT_TRUE(saveSettings(work.folder(), *record));

    // The file: the record with its one 0x0A byte stored as 0x0D 0x0A.
    std::string expected(ConfigRecord::kSize, '\0');
    expected.replace(66176 + 1, 3, "pop");
    expected.replace(66176 + 592 + 1, 3, "pop");
    expected[kMaxSizeOffset1] = '\x1a';
    expected.replace(142536, 4, "smtp");
    expected[kMaxSizeOffset0] = '\x0a';
    // The CR is inserted last, after every other byte is placed, so it shifts the later bytes, the
    // smtp text among them, by one as the file does.
    expected.insert(kMaxSizeOffset0, 1, '\x0d');
    const std::string stored = readBytes(work.file("VLQRIN.CFG"));
    ASSERT_EQ(stored.size(), ConfigRecord::kSize + 1);
    EXPECT_TRUE(stored == expected);

    auto loaded = newRecord();
    ASSERT_TRUE(loadConfig(work.folder(), *loaded));
    EXPECT_EQ(loaded->mailbox(0).maxSize, 10);
    EXPECT_EQ(loaded->mailbox(1).maxSize, 26);
    EXPECT_EQ(loaded->smtpServer.view(), "smtp");
    EXPECT_EQ(*loaded, *record);
}

// Any file that yields at least kSize bytes once CR LF pairs are read as single bytes loads, and
// extra bytes are ignored. The noise is three records long because folding CR LF pairs can at most
// halve its length, which still leaves more than a record; the all-CR case has no LF, so nothing
// folds.
TEST(ConfigFile, ReadsAnyBytesThatMakeAWholeRecord) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
    std::string noise(3 * ConfigRecord::kSize, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const Case cases[] = {
        {"exactly a record", std::string(ConfigRecord::kSize, '\x01')},
        {"over-long", std::string(ConfigRecord::kSize + 5000, '\x7f')},
        {"random", noise},
        {"all CR", std::string(2 * ConfigRecord::kSize + 10, '\r')},
    };
    for (const Case& c : cases) {
        TempWorkFolder work;
        writeBytes(work.file("VLQRIN.CFG"), c.bytes);
        auto record = newRecord();
        EXPECT_TRUE(loadConfig(work.folder(), *record)) << c.what;
    }
}

// An empty or cut-off file would otherwise run as an all-zero configuration: no mailbox, no
// mail, exit 0.
TEST(ConfigFile, AFileShorterThanARecordIsDamagedAndNamesItsSizeAndTheBackup) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* size;
    };
    // The size named is the file's own byte count: "short once read" is 142628 bytes on disk but
    // reads as 142627 because its leading CR LF becomes one byte.
    const Case cases[] = {
        {"empty", "", "0 bytes"},
        {"short", "\x01pop\r\n", "6 bytes"},
        {"one byte short", std::string(ConfigRecord::kSize - 1, 'a'), "142627 bytes"},
        // As long as a record, but its CR LF pairs read as single bytes.
        {"short once read", "\r\n" + std::string(ConfigRecord::kSize - 2, 'a'), "142628 bytes"},
    };
    for (const Case& c : cases) {
        for (bool withBackup : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withBackup ? " with a backup" : ""));
            TempWorkFolder work;
            writeBytes(work.file("VLQRIN.CFG"), c.bytes);
            if (withBackup) writeBytes(work.file("VLQRIN.BAK"), "older");
            auto record = newRecord();
            // Filled beforehand to show that a failed load resets the record to all zeros rather
            // than leaving old values.
            record->smtpServer.assign("left over");
            const Status loaded = loadConfig(work.folder(), *record);
            EXPECT_TRUE(loaded.isCorruption()) << loaded.toString();
            EXPECT_EQ(loaded.path(), work.file("VLQRIN.CFG"));
            EXPECT_NE(loaded.reason().find(c.size), std::string::npos) << loaded.reason();
            EXPECT_NE(loaded.reason().find("not a whole configuration"), std::string::npos);
            // The backup is only mentioned in the reason when VLQRIN.BAK exists.
            EXPECT_EQ(loaded.reason().find("VLQRIN.BAK") != std::string::npos, withBackup)
                << loaded.reason();
            EXPECT_EQ(*record, ConfigRecord{});

            loadConfigForEdit(work.folder(), *record);
            EXPECT_EQ(*record, ConfigRecord::defaults());
        }
    }
}

// The damaged file is replaced, but never takes the place of the backup that is the way back.
TEST(ConfigFile, SavingOverADamagedFileKeepsTheBackup) {
    TempWorkFolder work;
    // A damaged VLQRIN.CFG is replaced by the save while the existing VLQRIN.BAK stays as it was.
    writeBytes(work.file("VLQRIN.CFG"), "cut off");
    writeBytes(work.file("VLQRIN.BAK"), "the last good one");
    auto record = newRecord();
    record->smtpServer.assign("new");
    ASSERT_TRUE(saveSettings(work.folder(), *record));
    EXPECT_EQ(readBytes(work.file("VLQRIN.BAK")), "the last good one");
    auto loaded = newRecord();
    ASSERT_TRUE(loadConfig(work.folder(), *loaded));
    EXPECT_EQ(loaded->smtpServer.view(), "new");
}

TEST(ConfigFile, MissingFileIsNotConfiguredButTheDialogStartsFromDefaults) {
    TempWorkFolder work;
    auto record = newRecord();
    record->smtpServer.assign("stale");
    // The returned Status tests false when the file is missing, and the record is still reset.
    EXPECT_FALSE(loadConfig(work.folder(), *record));
    EXPECT_EQ(*record, ConfigRecord{});

    loadConfigForEdit(work.folder(), *record);
    EXPECT_EQ(*record, ConfigRecord::defaults());

    auto saved = newRecord();
    saved->smtpServer.assign("mine");
    ASSERT_TRUE(saveSettings(work.folder(), *saved));
    loadConfigForEdit(work.folder(), *record);
    EXPECT_EQ(record->smtpServer.view(), "mine");
}

TEST(ConfigFile, ReadOnlyFileCannotBeOpenedForUpdate) {
    TempWorkFolder work;
    writeBytes(work.file("VLQRIN.CFG"), "x");
    // As a read-only file refuses a user; root would be let in, the seam refuses everyone.
    auto files = std::make_shared<FaultyFileSystem>();
    // loadConfig opens the file for update even though it only reads it, so a refused OpenUpdate
    // fails the load as an I/O error naming the path.
    files->fail(FaultyFileSystem::Step::OpenUpdate, "VLQRIN.CFG", EACCES);
    const WorkFolder folder(work.path(), files);
    auto record = newRecord();
    record->smtpServer.assign("stale");
    const Status loaded = loadConfig(folder, *record);
    EXPECT_TRUE(loaded.isIoError());
    EXPECT_EQ(loaded.toString(), "I/O error: " + work.file("VLQRIN.CFG") + ": Permission denied");
    EXPECT_EQ(*record, ConfigRecord{});

    loadConfigForEdit(folder, *record);
    EXPECT_EQ(*record, ConfigRecord::defaults());
}

// The new bytes go to a temporary file first: one that cannot be written leaves the
// configuration as it was, in its place.
TEST(ConfigFile, SaveReportsAWriteThatDidNotReachTheFileAndKeepsThePreviousOne) {
    TempWorkFolder work;
    const std::string previous(ConfigRecord::kSize, 'p');
    writeBytes(work.file("VLQRIN.CFG"), previous);
    auto files = std::make_shared<FaultyFileSystem>();
    // The write failure is reported against the temporary file; that file is removed and the
    // previous configuration is left byte for byte.
    files->fail(FaultyFileSystem::Step::Write, "VLQRIN.CFG", ENOSPC);
    const Status saved = saveSettings(WorkFolder(work.path(), files), *newRecord());
    EXPECT_EQ(saved.path(), work.file("VLQRIN.CFG.tmp"));
    EXPECT_EQ(saved.reason(), "No space left on device");
    EXPECT_TRUE(readBytes(work.file("VLQRIN.CFG")) == previous);
    EXPECT_FALSE(fileExists(work.file("VLQRIN.CFG.tmp")));
}

TEST(ConfigFile, SavingTwiceKeepsTheFirstAsBackupOwnerOnly) {
    TempWorkFolder work;
    auto first = newRecord();
    first->smtpServer.assign("first");
    auto second = newRecord();
    second->smtpServer.assign("second");

    // A configuration copied in by hand, readable by everyone.
    const std::string handMade(ConfigRecord::kSize, 'h');
    writeBytes(work.file("VLQRIN.CFG"), handMade);
    ::chmod(work.file("VLQRIN.CFG").c_str(), 0644);
    // The earlier backup is replaced by the hand-made file on the first save, and both files end
    // up with mode 0600 whatever the original mode was.
    writeBytes(work.file("VLQRIN.BAK"), "older");

    ASSERT_TRUE(saveSettings(work.folder(), *first));
    EXPECT_EQ(readBytes(work.file("VLQRIN.BAK")), handMade);
    EXPECT_EQ(modeOf(work.file("VLQRIN.BAK")), 0600u);
    EXPECT_EQ(modeOf(work.file("VLQRIN.CFG")), 0600u);

    ASSERT_TRUE(saveSettings(work.folder(), *second));
    auto loaded = newRecord();
    ASSERT_TRUE(loadConfig(work.folder(), *loaded));
    EXPECT_EQ(loaded->smtpServer.view(), "second");
    // The second save backs up the first save's image, which is the current file with "second" (6
    // bytes) replaced by "first" and its NUL.
    EXPECT_EQ(readBytes(work.file("VLQRIN.BAK")),
              readBytes(work.file("VLQRIN.CFG")).replace(142536, 6, "first\0", 6));
    EXPECT_EQ(modeOf(work.file("VLQRIN.CFG")), 0600u);
}

TEST(ConfigFile, SaveFailsWhenTheFileCannotBeCreated) {
    TempWorkFolder work;
    auto record = newRecord();
    // A work folder that does not exist makes the save fail.
    EXPECT_FALSE(saveSettings(WorkFolder(work.file("no-such-folder")), *record));

    // A folder that can be neither replaced nor moved stands where the file belongs.
    ASSERT_EQ(::mkdir(work.file("VLQRIN.CFG").c_str(), 0700), 0);
    // VLQRIN.BAK is a non-empty directory, so it cannot be replaced either.
    ASSERT_EQ(::mkdir(work.file("VLQRIN.BAK").c_str(), 0700), 0);
    writeBytes(work.file("VLQRIN.BAK/keep"), "x");
    EXPECT_FALSE(saveSettings(work.folder(), *record));
}

}  // namespace
