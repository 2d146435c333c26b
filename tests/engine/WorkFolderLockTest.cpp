/*
 * Checks the work folder lock across processes and within one. A forked child holds the lock until
 * SIGKILL, and a second lock meanwhile gets InUse and reads the holder's process id and program
 * back from the lock file. After the kill the second lock takes it, rewrites the record with its
 * own holder and leaves the file at mode 0600. Further tests cover a second lock in the same
 * process, a record that cannot be parsed, which record texts parse, and open or lock failures
 * that must report their path and errno.
 */
#include "engine/files/WorkFolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "testing/doubles/FaultyFileSystem.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// A child process that takes the folder's lock as "velquorind" and holds it until killed.
class LockingChild {
public:
    explicit LockingChild(const TempWorkFolder& work) {
        int ready[2];
        // If the pipe cannot be made, no child is forked and taken() stays false, so the test's
        // ASSERT stops at once.
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        // The child takes the lock and reports 'T' or 'F' through the pipe. It then pauses
        // forever, holding the lock until the parent's SIGKILL, and never returns into the test
        // code.
        if (pid_ == 0) {
            ::close(ready[0]);
            WorkFolderLock lock(work.folder());
            char outcome = lock.acquire("velquorind") == WorkFolderLock::Outcome::Taken ? 'T' : 'F';
            (void)!::write(ready[1], &outcome, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char outcome = 0;
        // The read waits until the child writes or exits. Anything but a single 'T' counts as not
        // taken.
        taken_ = ::read(ready[0], &outcome, 1) == 1 && outcome == 'T';
        ::close(ready[0]);
    }
    // Killing in the destructor keeps a failed ASSERT from leaving a paused child behind.
    ~LockingChild() { kill(); }

    bool taken() const { return taken_; }
    pid_t pid() const { return pid_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Resetting to -1 turns a second kill() into a no-op, such as the destructor's call after
        // an explicit kill.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool taken_ = false;
};

TEST(WorkFolderLock, ASecondProcessIsRefusedAndNamesTheHolderUntilTheHolderIsKilled) {
    TempWorkFolder work;
    LockingChild holder(work);
    ASSERT_TRUE(holder.taken());

    WorkFolderLock second(work.folder());
    EXPECT_EQ(second.acquire("velquorin"), WorkFolderLock::Outcome::InUse);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder().processId, holder.pid());
    EXPECT_EQ(second.holder().program, "velquorind");
    EXPECT_EQ(second.inUseText(), "the work folder " + work.path() +
                                      " is in use by velquorind (process " +
                                      std::to_string(holder.pid()) + ")");

    holder.kill();  // no clean-up runs: the system lets the lock go with the process
    EXPECT_EQ(second.acquire("velquorin"), WorkFolderLock::Outcome::Taken);
    EXPECT_EQ(readBytes(work.folder().lockFile()),
              WorkFolderLock::formatHolder(::getpid(), "velquorin"));
    struct stat st {};
    ASSERT_EQ(::stat(work.folder().lockFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WorkFolderLock, HeldAgainstAnotherLockOfTheSameProcessUntilReleased) {
    TempWorkFolder work;
    WorkFolderLock first(work.folder());
    WorkFolderLock second(work.folder());
    ASSERT_EQ(first.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
    EXPECT_EQ(second.acquire("velquorin-config"), WorkFolderLock::Outcome::InUse);
    first.release();
    EXPECT_EQ(second.acquire("velquorin-config"), WorkFolderLock::Outcome::Taken);
    // `second` now holds the lock, so `first` is refused in turn even though it held the lock
    // before.
    EXPECT_EQ(first.acquire("velquorind"), WorkFolderLock::Outcome::InUse);
}

TEST(WorkFolderLock, ARecordThatNamesNobodyStillRefusesAsAnotherGateway) {
    TempWorkFolder work;
    WorkFolderLock first(work.folder());
    ASSERT_EQ(first.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
    // The record is overwritten while the lock is still held. The refusal below therefore comes
    // from the held lock, not from the file's text.
    writeBytes(work.folder().lockFile(), "garbage\n");
    WorkFolderLock second(work.folder());
    EXPECT_EQ(second.acquire("velquorin"), WorkFolderLock::Outcome::InUse);
    EXPECT_EQ(second.holder().processId, 0);
    EXPECT_EQ(second.inUseText(),
              "the work folder " + work.path() + " is in use by another gateway");
}

TEST(WorkFolderLock, ReadsOnlyRecordsItWrote) {
    struct Case {
        const char* text;
        long processId;
        const char* program;
    };
    // Only a positive decimal id, one space, a plain program name and a closing newline parse.
    // Every other text gives id 0 and an empty program.
    const Case cases[] = {
        {"1234 velquorind\n", 1234, "velquorind"},
        {"1234 velquorin-config\n", 1234, "velquorin-config"},
        {"", 0, ""},
        {"1234 velquorind", 0, ""},  // cut off before its line end
        {"1234\n", 0, ""},
        {"-5 velquorind\n", 0, ""},
        {"12x velquorind\n", 0, ""},
        {"1234 velq\x1b[2Jorind\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WorkFolderLock::Holder holder = WorkFolderLock::parseHolder(c.text);
        EXPECT_EQ(holder.processId, c.processId);
        EXPECT_EQ(holder.program, c.program);
    }
}

TEST(WorkFolderLock, ALockFileThatCannotBeOpenedOrLockedFailsWithItsReason) {
    auto files = std::make_shared<FaultyFileSystem>();
    TempWorkFolder work;
    WorkFolder folder(work.path(), files);
    for (FaultyFileSystem::Step step :
         {FaultyFileSystem::Step::OpenWrite, FaultyFileSystem::Step::Lock}) {
        // heal() clears the fault set in the previous iteration, so each pass fails only its own
        // step.
        files->heal();
        files->fail(step, "VLQRIN.LCK", EACCES);
        WorkFolderLock lock(folder);
        EXPECT_EQ(lock.acquire("velquorind"), WorkFolderLock::Outcome::Failed);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(lock.failure().path(), folder.lockFile());
        EXPECT_EQ(lock.failure().errorNumber(), EACCES);
    }
}

}  // namespace
