#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/InstanceGuard.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/ui/UiTestSupport.h"

// The real program, twice, in one private runtime folder: the second copy ends at once, showing
// nothing, and the first goes on.
TEST(SingleInstance, ASecondCopyEndsSilentlyWhileTheFirstRuns) {
    testApplication();
    TempWorkFolder runtime;
    TempWorkFolder work;
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(work.path()));
        process.start(VQ_PROGRAM, {});
        return process.waitForStarted(10000);
    };

    auto lockHeld = [&] { return !InstanceGuard(runtime.path()).acquire(); };

    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(waitFor(lockHeld, 10000));

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);

    QProcess later;  // the lock went with the first copy
    ASSERT_TRUE(start(later));
    EXPECT_TRUE(waitFor(lockHeld, 10000));
    EXPECT_EQ(later.state(), QProcess::Running);
    later.terminate();
    later.waitForFinished(10000);
}
