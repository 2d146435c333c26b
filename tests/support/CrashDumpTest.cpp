/*
 * Pins the crash-dump file name and the conversion from UTC seconds plus an offset to local time,
 * then checks what the installed crash guard leaves after the faulting child program runs in a
 * fresh folder. The child is started by fork and exec with its stdout on a pipe. The parent reads
 * to end of output before reaping it, so the process and thread ids the child printed can be
 * matched against the dump's name. A fault on the guarded thread is expected to give exit 0 and
 * one owner-only dump. A fault on another thread is expected to kill the child by SIGSEGV and
 * leave no file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/files/WorkFolder.h"
#include "support/DumpName.h"

namespace fs = std::filesystem;

// The same time and ids go to formatDumpName and to WorkFolder::crashDumpFile, so both must
// produce one format.
TEST(DumpName, MatchesTheWorkFolderName) {
    char name[260];
    DumpTime when{2013, 3, 7, 9, 5, 3};
    // A nonzero return counts as success; the expected name shows each field zero-padded, month 3
    // as 03 and second 3 as 03.
    ASSERT_GT(formatDumpName(name, sizeof name, when, 1234, 5678), 0u);
    EXPECT_STREQ(name, "VLQR-20130307-090503-1234-5678.dmp");

    LocalTime local;
    local.year = 2013, local.month = 3, local.day = 7, local.hour = 9, local.minute = 5,
    local.second = 3;
    EXPECT_EQ(WorkFolder("").crashDumpFile(local, 1234, 5678), name);
}

// Ten bytes cannot hold the name, so the expected result is a return of 0 and an empty string
// rather than a cut-off name.
TEST(DumpName, TooSmallABufferGivesNoName) {
    char name[10];
    EXPECT_EQ(formatDumpName(name, sizeof name, DumpTime{2013, 3, 7, 9, 5, 3}, 1, 2), 0u);
    EXPECT_STREQ(name, "");
}

TEST(DumpName, LocalTimeFromUtcAndOffset) {
    struct Case {
        std::time_t utc;
        long offset;
        DumpTime expected;
    };
    // The offset is in seconds and is added to the UTC time: 1362647103 - 3600 with +3600 gives
    // the same wall time as 1362647103 with 0, and an offset of -1 takes 1362614400 back past
    // midnight to 23:59:59 of the previous day.
    const Case cases[] = {
        {0, 0, {1970, 1, 1, 0, 0, 0}},
        {1362647103, 0, {2013, 3, 7, 9, 5, 3}},
        {1362647103 - 3600, 3600, {2013, 3, 7, 9, 5, 3}},  // CET
        {1362614400, -1, {2013, 3, 6, 23, 59, 59}},        // across midnight backwards
        {951782400, 0, {2000, 2, 29, 0, 0, 0}},            // leap day
        {4102444799, 0, {2099, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        DumpTime t = dumpTimeFromUtc(c.utc, c.offset);
        // Comparing as arrays makes a failure print all six fields at once.
        EXPECT_EQ((std::array{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                  (std::array{c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                              c.expected.minute, c.expected.second}))
            << c.utc << " " << c.offset;
    }
}

namespace {

// status is filled by waitpid; output holds everything the child wrote to its stdout.
struct ChildResult {
    int status = 0;
    std::string output;
};

// Runs the faulting child in `folder` and collects its exit status and what it printed.
ChildResult runChild(const fs::path& folder, const char* mode) {
    int pipeFds[2];
    // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Only stdout goes into the pipe; the child's stderr stays the test's own.
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        // The child works in `folder` because the tests look for the dump there; exit codes 99 and
        // 98 tell a failed chdir apart from a failed exec.
        if (chdir(folder.c_str()) != 0) _exit(99);
        execl(VQ_CRASH_CHILD, VQ_CRASH_CHILD, mode, static_cast<char*>(nullptr));
        _exit(98);
    }
    // The parent must close its write end, or read would never see end of file and the loop below
    // would block after the child ends.
    close(pipeFds[1]);
    ChildResult result;
    char buffer[256];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    // Reaping only after the pipe is drained keeps a child that writes a lot from blocking on a
    // full pipe.
    waitpid(pid, &result.status, 0);
    return result;
}

class CrashDumpChild : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name make the folder unique per test and per concurrent run.
        folder_ = fs::temp_directory_path() /
                  ("vq-crash-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that ended before TearDown.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Every entry is listed, not just .dmp files, so a stray file also breaks the count of one.
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path());
        return found;
    }

    fs::path folder_;
};

}  // namespace

TEST_F(CrashDumpChild, FaultOnTheGuardedThreadLeavesAPrivateDumpAndExitCodeZero) {
    // The folder is recreated on each pass, so each mode must leave exactly one dump of its own.
    for (const char* mode : {"main", "abort"}) {
        SCOPED_TRACE(mode);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ChildResult result = runChild(folder_, mode);
        ASSERT_TRUE(WIFEXITED(result.status)) << result.status;
        EXPECT_EQ(WEXITSTATUS(result.status), 0);

        long pid = 0, tid = 0;
        ASSERT_EQ(std::sscanf(result.output.c_str(), "%ld %ld", &pid, &tid), 2);
        auto dumps = files();
        ASSERT_EQ(dumps.size(), 1u);
        std::string name = dumps[0].filename().string();
        // Eight digits of date, six of time, then the ids the child printed.
        std::regex pattern("VLQR-\\d{8}-\\d{6}-" + std::to_string(pid) + "-" + std::to_string(tid) +
                           "\\.dmp");
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;

        struct stat st {};
        ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
        // Only the owner may read and write the dump.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::ifstream in(dumps[0]);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(std::string(mode) == "main" ? "(SIGSEGV)" : "(SIGABRT)"),
                  std::string::npos);
        EXPECT_NE(text.str().find("backtrace:\n"), std::string::npos);
        EXPECT_NE(text.str().find("memory map:\n"), std::string::npos);
        // The child program's name appears in the dump through the memory-map section.
        EXPECT_NE(text.str().find("vq_crash_child"), std::string::npos);  // from the map
    }
}

TEST_F(CrashDumpChild, FaultOnAnotherThreadGetsTheDefaultHandling) {
    // A fault off the guarded thread is expected to get default handling: death by SIGSEGV and no
    // dump written.
    ChildResult result = runChild(folder_, "worker");
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    EXPECT_TRUE(files().empty());
}
