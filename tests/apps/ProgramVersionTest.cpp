// Every program of the product, run with --version, names itself and the one version the build
// was given.
#include <gtest/gtest.h>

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

}  // namespace
