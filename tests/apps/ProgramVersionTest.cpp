// Every program of the product, run with --version, names itself and the one version the build
// was given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/folders/TempWorkFolder.h"
#include "tests/apps/ChildProgram.h"

namespace {

std::vector<std::string> programs() {
    std::vector<std::string> paths;
    std::istringstream list(VQ_PROGRAMS);
    for (std::string path; std::getline(list, path, '|');) paths.push_back(path);
    return paths;
}

TEST(ProgramVersion, EveryProgramPrintsTheProjectVersion) {
    const std::vector<std::string> paths = programs();
    ASSERT_GE(paths.size(), 2u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TempWorkFolder work;
        ASSERT_EQ(ChildProgram::run({path, "--version"}, work.file("version.out")), 0)
            << readBytes(work.file("version.out"));
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(readBytes(work.file("version.out")), name + " " + VQ_PROJECT_VERSION + "\n");
    }
}

// --help answers without a display, a work folder or a window: it names the program, its options
// and ends with 0.
TEST(ProgramVersion, EveryProgramAnswersHelpWithoutADisplay) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    for (const std::string& path : programs()) {
        SCOPED_TRACE(path);
        TempWorkFolder work;
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(ChildProgram::run({path, "--help"}, work.file("help.out")), 0)
            << readBytes(work.file("help.out"));
        const std::string help = readBytes(work.file("help.out"));
        EXPECT_TRUE(help.starts_with("Usage: " + name + " ")) << help;
        EXPECT_NE(help.find("--version"), std::string::npos) << help;
    }
}

}  // namespace
