// The power-cut double itself: the states it offers for a small rewrite are exactly those ext4 may
// leave, and each sync takes away the ones it rules out.
#include "testing/doubles/CrashFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "testing/folders/TempWorkFolder.h"

namespace {

using Folder = std::map<std::string, std::string>;  // file name -> bytes

Folder filesIn(const std::string& root) {
    Folder out;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        out[entry.path().filename().string()] = readBytes(entry.path().string());
    }
    return out;
}

// "f" holds "old" on the disk; "new" is written to "tmp" in `pieces`, synced or not, renamed over
// "f", and the folder synced or not.
struct Rewrite {
    std::vector<std::string> pieces;
    bool syncFile;
    bool syncFolder;

    void run(const TempWorkFolder& work, CrashFileSystem& files) const {
        std::unique_ptr<File> file;
        ASSERT_TRUE(files.open(work.file("tmp"), FileSystem::OpenMode::Truncate, 0600, file).ok());
        for (const std::string& piece : pieces) ASSERT_TRUE(file->write(piece).ok());
        if (syncFile) {
            ASSERT_TRUE(file->sync().ok());
        }
        ASSERT_TRUE(file->close().ok());
        ASSERT_TRUE(files.rename(work.file("tmp"), work.file("f")).ok());
        if (syncFolder) {
            std::unique_ptr<File> folder;
            ASSERT_TRUE(files.open(work.path(), FileSystem::OpenMode::Folder, 0, folder).ok());
            ASSERT_TRUE(folder->sync().ok());
        }
    }
};

// Every state a cut after the rewrite can leave.
std::set<Folder> statesAfter(const Rewrite& rewrite) {
    std::set<Folder> found;
    for (std::size_t i = 0, count = 1; i < count; ++i) {
        // Each state is put on the disk by a run of its own, as restart settles the folder.
        TempWorkFolder work;
        writeBytes(work.file("f"), "old");
        CrashFileSystem files(work.path());
        rewrite.run(work, files);
        const auto states = files.crashStates(100, 1);
        count = states.size();
        files.restart(states[i]);
        found.insert(filesIn(work.path()));
    }
    return found;
}

TEST(CrashFileSystem, OffersEveryStateOfAnUnsyncedRewriteAndNoneASyncRulesOut) {
    const std::string nul(3, '\0');
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool syncFile;
        bool syncFolder;
        std::set<Folder> states;
    } const cases[] = {
        {"nothing synced: the create and the rename each kept or lost, in their order, and the "
         "new file empty, all NUL or whole, under either name",
         {"new"},
         false,
         false,
         {{{"f", "old"}},
          {{"f", "old"}, {"tmp", ""}},
          {{"f", "old"}, {"tmp", nul}},
          {{"f", "old"}, {"tmp", "new"}},
          {{"f", ""}},
          {{"f", nul}},
          {{"f", "new"}}}},
        {"written in two pieces: the first alone may reach the disk",
         {"n", "ew"},
         false,
         false,
         {{{"f", "old"}},
          {{"f", "old"}, {"tmp", ""}},
          {{"f", "old"}, {"tmp", "n"}},
          {{"f", "old"}, {"tmp", nul}},
          {{"f", "old"}, {"tmp", "new"}},
          {{"f", ""}},
          {{"f", "n"}},
          {{"f", nul}},
          {{"f", "new"}}}},
        {"the file synced: its bytes are whole under any name",
         {"new"},
         true,
         false,
         {{{"f", "old"}}, {{"f", "old"}, {"tmp", "new"}}, {{"f", "new"}}}},
        {"the folder synced, not the file: the rename stays, the bytes may not",
         {"new"},
         false,
         true,
         {{{"f", ""}}, {{"f", nul}}, {{"f", "new"}}}},
        {"the folder synced too: only the new file", {"new"}, true, true, {{{"f", "new"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statesAfter({c.pieces, c.syncFile, c.syncFolder}), c.states) << c.what;
    }
}

TEST(CrashFileSystem, StepsAfterTheCutFailAndChangeNothing) {
    TempWorkFolder work;
    CrashFileSystem files(work.path());
    files.cutPowerAfter(1);
    std::unique_ptr<File> file;
    ASSERT_TRUE(files.open(work.file("a"), FileSystem::OpenMode::Truncate, 0600, file).ok());
    EXPECT_EQ(file->write("x").errorNumber(), EIO);
    EXPECT_EQ(files.rename(work.file("a"), work.file("b")).errorNumber(), EIO);
    EXPECT_EQ(readBytes(work.file("a")), "");
    EXPECT_EQ(files.steps(), (std::vector<std::string>{"create a", "write a", "rename a"}));
}

}  // namespace
