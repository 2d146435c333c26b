// The systemd units of the service, as systemd-analyze verify judges them (it must say nothing),
// and as `cmake --install` puts them in place.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/folders/TempWorkFolder.h"

namespace {

std::string builtDaemon() {
    std::istringstream list(VQ_PROGRAMS);
    for (std::string path; std::getline(list, path, '|');) {
        if (path.ends_with("/velquorind")) return path;
    }
    return {};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The exit status of `command` (run by the shell) and what it printed.
std::pair<int, std::string> run(const TempWorkFolder& work, const std::string& command) {
    int status = std::system((command + " > " + work.file("said") + " 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(work.file("said"))};
}

TEST(ServiceUnits, BothUnitsVerifyWithoutAWord) {
    TempWorkFolder work;
    if (run(work, "command -v systemd-analyze").first != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    // As installed, but with the velquorind just built (verify checks that it is executable).
    for (const char* unit : {"velquorind.service", "velquorind@.service"}) {
        std::string text = readBytes(std::string(VQ_SOURCE_DIR) + "/packaging/" + unit);
        EXPECT_NE(text.find("\nType=notify\n"), std::string::npos) << unit;
        EXPECT_NE(text.find("\nWatchdogSec="), std::string::npos) << unit;
        writeBytes(work.file(unit), replaced(text, "/usr/local/sbin/velquorind", builtDaemon()));
    }
    writeBytes(work.file("velquorind@office1.service"),
               readBytes(work.file("velquorind@.service")));
    for (const char* unit :
         {"velquorind.service", "velquorind@.service", "velquorind@office1.service"}) {
        auto [status, said] = run(work, "systemd-analyze verify " + work.file(unit));
        EXPECT_EQ(status, 0) << unit << ": " << said;
        EXPECT_EQ(said, "") << unit;
    }
    // Each office has a work folder of its own.
    const std::string office = readBytes(work.file("velquorind@.service"));
    EXPECT_NE(office.find("--workdir /var/lib/velquorin/%i "), std::string::npos);
    EXPECT_NE(office.find("\nWorkingDirectory=/var/lib/velquorin/%i\n"), std::string::npos);
    EXPECT_NE(office.find("\nStateDirectory=velquorin/%i\n"), std::string::npos);
}

TEST(ServiceUnits, CmakeInstallPutsBothInPlaceWithTheInstalledProgram) {
    TempWorkFolder work;
    auto [status, said] =
        run(work, "DESTDIR=" + work.file("root") + " cmake --install " VQ_BUILD_DIR);
    ASSERT_EQ(status, 0) << said;
    const std::string units = work.file("root") + VQ_INSTALL_PREFIX "/lib/systemd/system/";
    for (const char* unit : {"velquorind.service", "velquorind@.service"}) {
        const std::string text = readBytes(units + unit);
        EXPECT_NE(text.find("ExecStart=" VQ_INSTALL_SBINDIR "/velquorind --workdir"),
                  std::string::npos)
            << unit << ":\n"
            << text;
    }
}

}  // namespace
