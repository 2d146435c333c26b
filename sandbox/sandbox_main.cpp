// velquorin-sandbox: the gateway on real local servers with sample mail, for a first look.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/AppVersion.h"
#include "sandbox/SandboxOptions.h"
#include "sandbox/SandboxRun.h"
#include "sandbox/SupervisorProcess.h"

int main(int argc, char** argv) {
    std::optional<SandboxOptions> options =
        SandboxOptions::parse(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
    // A parse failure ends with exit code 2. Help and version are answered here, before any child
    // process is forked.
    if (!options) return 2;
    if (options->help) {
        std::cout << SandboxOptions::usage();
        return 0;
    }
    if (options->version) {
        std::cout << "velquorin-sandbox " << kAppVersion << "\n";
        return 0;
    }
    // The lambda runs in the forked child, which has its own copy of the parsed options. Its
    // return value becomes this process's exit status.
    return SupervisorProcess::run([&options] { return SandboxRun(*options).run(); });
}
