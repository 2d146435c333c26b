/*
 * Checks that the desktop program runs as a single copy per runtime folder and refuses a work
 * folder it cannot lock. The first test starts the built program as child processes that share a
 * private XDG_RUNTIME_DIR, and polls InstanceGuard from the test process to see when a copy holds
 * the lock. The second test runs CVelquorinApp in this process, with an Answerer catching its
 * message box. It points XDG_RUNTIME_DIR at its own folder for the whole process and restores the
 * user's value at the end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/files/WorkFolderLock.h"
#include "support/InstanceGuard.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/CMessageBox.h"
#include "ui/main/CVelquorinApp.h"

// The real program, twice, in one private runtime folder: the second copy ends at once, showing
// nothing, and the first goes on.
TEST(SingleInstance, ASecondCopyEndsSilentlyWhileTheFirstRuns) {
    testApplication();
    TempWorkFolder runtime;
    TempWorkFolder work;
    // Owner-only access, as the XDG base directory rules expect of a runtime folder.
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    // Offscreen, so the child processes need no display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(work.path()));
        process.start(VQ_PROGRAM, {});
        return process.waitForStarted(10000);
    };

    // The probe tries to take the guard itself: if that fails, a program copy holds it.
    auto lockHeld = [&] { return !InstanceGuard(runtime.path()).acquire(); };

    QProcess first;
    ASSERT_TRUE(start(first));
    // Waiting for the lock before starting the second copy makes sure the second meets a held lock
    // rather than racing the first to take it.
    ASSERT_TRUE(waitFor(lockHeld, 10000));

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Silent means no standard output at all, and an exit code of 0.
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);

    QProcess later;  // the lock went with the first copy
    ASSERT_TRUE(start(later));
    // A new copy can take the lock again, so the first copy's lock went away with it.
    EXPECT_TRUE(waitFor(lockHeld, 10000));
    EXPECT_EQ(later.state(), QProcess::Running);
    later.terminate();
    later.waitForFinished(10000);
}

// The service holds the work folder, or its lock cannot be taken at all: the desktop program
// says so in a message box and ends before any window exists.
TEST(SingleInstance, AWorkFolderItCannotLockIsNamedInAMessageBoxAndTheProgramEnds) {
    testApplication();
    TempWorkFolder runtime;  // the program's own single-instance lock goes here, not the user's
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    // The user's value is kept, or its absence noted, so that it can be put back after both cases.
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> userRuntime =
        before ? std::optional<std::string>(before) : std::nullopt;
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
    // Two cases: held is a lock owned by another holder, and not held is a lock that cannot be
    // taken at all.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by the service" : "the lock file is a folder");
        TempWorkFolder work;
        WorkFolderLock service(work.folder());
        if (held) {
            // This test process takes the lock under the name velquorind, so the expected message
            // carries this process's own pid.
            ASSERT_EQ(service.acquire("velquorind"), WorkFolderLock::Outcome::Taken);
        } else {
            // A folder where the lock file belongs stops the lock from being taken.
            ASSERT_EQ(mkdir(work.file("VLQRIN.LCK").c_str(), 0700), 0);
        }

        CMessageBox::Answerer answerer;
        CVelquorinDlg::Options options;
        options.workFolder = work.path();
        EXPECT_EQ(CVelquorinApp().run(options), CVelquorinApp::kWorkFolderInUse);
        ASSERT_EQ(answerer.shown().size(), 1u);
        EXPECT_EQ(answerer.shown()[0].caption, "VelquorinMail");
        EXPECT_FALSE(answerer.shown()[0].question);
        const std::string expected = held ? "The work folder " + work.path() +
                                                " is in use by velquorind (process " +
                                                std::to_string(::getpid()) + ")."
                                          : "Cannot lock the work folder: ";
        EXPECT_TRUE(answerer.shown()[0].text.startsWith(QString::fromStdString(expected)))
            << answerer.shown()[0].text.toStdString();
    }
    // After both cases, checks that no top-level window was left visible.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(
        std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }));
    if (userRuntime) {
        setenv("XDG_RUNTIME_DIR", userRuntime->c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}
