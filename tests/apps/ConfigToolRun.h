// Runs velquorin-config's command line in the test's process, as the tool's main would, and keeps
// what it wrote. Test thread only.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apps/config/ConfigTool.h"

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

inline ToolResult runTool(const std::string& workdir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--workdir", workdir});
    std::ostringstream out;
    std::ostringstream err;
    int status = ConfigTool::run(args, out, err);
    return {status, out.str(), err.str()};
}
