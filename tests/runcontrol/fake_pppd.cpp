// A stand-in for pppd in the dial-up service's tests. It needs no modem and creates nothing
// outside the folder it is started from (the directory of argv[0], a symbolic link the test
// places in its temporary folder):
//  - records its arguments, one per line, in pppd-args, and the password it reads from the
//    descriptor named by "passwordfd" in pppd-password;
//  - then plays pppd-scenario, one step a line: "log TEXT" writes TEXT as a log line to the
//    descriptor named by "logfd"; "up NAME" creates NAME.up (an interface that is up);
//    "wait" waits for SIGTERM, then removes the .up files and exits 5 as pppd does; "exit N"
//    removes them and exits N. A scenario that ends without either exits 0; a wait gives up
//    after 30 seconds with exit 1, so a failed test leaves no process behind.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
std::vector<std::filesystem::path> upFiles;

[[noreturn]] void finish(int code) {
    for (const auto& file : upFiles) std::filesystem::remove(file);
    std::_Exit(code);
}

int optionValue(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return std::atoi(argv[i + 1]);
    return fallback;
}
}  // namespace

int main(int argc, char** argv) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);

    const std::filesystem::path dir = std::filesystem::path(argv[0]).parent_path();
    {
        std::ofstream args(dir / "pppd-args");
        for (int i = 1; i < argc; ++i) args << argv[i] << '\n';
    }
    const int passwordFd = optionValue(argc, argv, "passwordfd", -1);
    if (passwordFd >= 0) {
        std::string password;
        char buffer[256];
        ssize_t n;
        while ((n = read(passwordFd, buffer, sizeof buffer)) > 0) password.append(buffer, n);
        std::ofstream(dir / "pppd-password") << password;
    }
    const int logFd = optionValue(argc, argv, "logfd", 2);

    std::ifstream scenario(dir / "pppd-scenario");
    std::string line;
    while (std::getline(scenario, line)) {
        std::string step = line.substr(0, line.find(' '));
        std::string rest = line.size() > step.size() ? line.substr(step.size() + 1) : "";
        if (step == "log") {
            rest += '\n';
            if (write(logFd, rest.data(), rest.size()) < 0) finish(1);
        } else if (step == "up") {
            upFiles.push_back(dir / (rest + ".up"));
            std::ofstream(upFiles.back()) << "up\n";
        } else if (step == "wait") {
            timespec limit{30, 0};
            finish(sigtimedwait(&term, nullptr, &limit) == SIGTERM ? 5 : 1);
        } else if (step == "exit") {
            finish(std::atoi(rest.c_str()));
        }
    }
    finish(0);
}
