// A work folder on a FUSE mount: the run's log says once that each file is synced there and why,
// and `velquorin-config status` and `check` show it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/control/PrepareRun.h"
#include "engine/files/PosixFileSystem.h"
#include "engine/log/ActivityLog.h"
#include "testing/doubles/ManualClock.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ConfigToolRun.h"
#include "tests/mounts/MountedFolders.h"

namespace {

constexpr const char* kFuseLine =
    "Spool file system: fuse (syncs each file: a FUSE file system passes no sync of the whole "
    "file system to its server)";

TEST(SpoolFileSystemShown, OnAFuseMountTheRunLogsItAndTheToolShowsIt) {
    if (std::string why = whyMountsCannotBeMade(); !why.empty()) GTEST_SKIP() << why;
    TempWorkFolder scratch;
    TracedBindMount fuse(scratch.path());
    ASSERT_TRUE(fuse.mounted()) << "see " << scratch.file("tools.log");
    const LocalTime day{2026, 12, 13, 9, 0, 0};
    {
        // A FileSystem of its own: the descriptor it keeps goes with it, before the unmount.
        const WorkFolder folder(fuse.folder(), std::make_shared<PosixFileSystem>());
        ManualClock clock(day);
        ActivityLog log(folder, clock);
        ConfigRecord config;
        (void)prepareRun(folder, log, config);  // no configuration yet: not what is looked at
        const std::string logged = readBytes(folder.pop3LogFile(day));
        EXPECT_NE(logged.find(kFuseLine), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Spool file system"), logged.rfind("Spool file system"));
    }
    EXPECT_NE(runTool(fuse.folder(), {"status"}).out.find(std::string("\n") + kFuseLine + "\n"),
              std::string::npos);
    const std::string checked =
        runTool(fuse.folder(), {"check", VQ_SOURCE_DIR "/doc/example/velquorin.toml.example"}).out;
    EXPECT_NE(checked.find(std::string("configuration is valid\n") + kFuseLine + "\n"),
              std::string::npos)
        << checked;
}

}  // namespace
