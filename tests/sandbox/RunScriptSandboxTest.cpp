// scripts/run.sh without a configuration: the sandbox's servers, the gateway moving the sample
// mail between them, the summary, and Ctrl-C leaving nothing behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/peers/PeerFiles.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/PeerProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// run.sh in a session of its own, as a terminal would run it; its output comes through a pipe.
class RunScript {
public:
    explicit RunScript(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            std::vector<std::string> argv = {"/bin/bash",
                                             std::string(VQ_SOURCE_DIR) + "/scripts/run.sh"};
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~RunScript() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }

    // Reads until `text` has appeared in the output, or the output ends, or the time is up.
    bool ReadUntil(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) return output.find(text) != std::string::npos;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Ctrl-C at the terminal: SIGINT to the foreground process group.
    void InterruptGroup() { kill(-pid, SIGINT); }
    // The exit status once run.sh has ended within `limit`; -1 otherwise.
    int Wait(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50000);
        }
        return -1;
    }

    pid_t pid = -1;
    int out = -1;
    std::string output;
};

// Processes of the session (alive or not yet reaped), and any whose command line names `folder`.
std::vector<std::string> ProcessesLeft(pid_t session, const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = PeerFiles::Read(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0, group = 0, sid = 0;
        fields >> state >> ppid >> group >> sid;
        std::string cmdline = PeerFiles::Read(entry.path() / "cmdline");
        for (char& c : cmdline) c = c == '\0' ? ' ' : c;
        if (sid == session || cmdline.find(folder) != std::string::npos) {
            left.push_back(name + " " + state + " " + stat.substr(0, close + 1) + " " + cmdline);
        }
    }
    return left;
}

std::set<std::string> EnvelopesShown(const std::string& output) {
    std::set<std::string> envelopes;
    const std::regex line(R"(\n  (\S+ -> [^"\n]*\S)  ")");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it) {
        envelopes.insert((*it)[1]);
    }
    return envelopes;
}

int FilesContaining(const std::string& folder, const std::string& text) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (PeerFiles::Read(entry.path()).find(text) != std::string::npos) ++count;
    }
    return count;
}

}  // namespace

TEST(RunScriptSandbox, DeliversTheSampleMailAndStopsEverythingOnCtrlC) {
    PeerFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string sandbox = folder.Path() + "/sandbox";
    const std::string workdir = folder.Path() + "/work";
    RunScript run({"--no-build", "--build-dir", VQ_BUILD_DIR, "--workdir", workdir, "--sandbox-dir",
                   sandbox});
    ASSERT_GT(run.pid, 0);
    const pid_t session = run.pid;

    ASSERT_TRUE(run.ReadUntil("Press Ctrl-C to stop.", std::chrono::seconds(120))) << run.output;
    // A second start on the same folder leaves the running sandbox alone.
    const std::string second = folder.Path() + "/second.out";
    EXPECT_EQ(PeerProcess::Run(
                  {std::string(VQ_BUILD_DIR) + "/sandbox/velquorin-sandbox", "--folder", sandbox},
                  second),
              1);
    EXPECT_NE(PeerFiles::Read(second).find("another sandbox is running"), std::string::npos)
        << PeerFiles::Read(second);
    EXPECT_TRUE(fs::exists(sandbox + "/work/VLQRIN.CFG"));
    run.InterruptGroup();
    ASSERT_TRUE(run.ReadUntil("nothing is left running", std::chrono::seconds(90))) << run.output;
    EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 0) << run.output;

    // Every mode of the sample configuration, as the SMTP receiver got it.
    const std::set<std::string> shown = EnvelopesShown(run.output);
    for (const char* expected : {
             "JANE.MILLER@CUSTOMER.EXAMPLE -> ANNA@OFFICE.LAN",           // To, on the list
             "TOM@SUPPLIER.EXAMPLE -> BEN@OFFICE.LAN, CARLA@OFFICE.LAN",  // Cc, two recipients
             "NOREPLY@PRINTER.EXAMPLE -> DAVID@OFFICE.LAN",               // friendly name
             "OFFERS@BULK-DEALS.EXAMPLE -> ANNA@OFFICE.LAN",              // refused sender
             "SCANNER@OFFICE-DEVICES.EXAMPLE -> ANNA@OFFICE.LAN",         // over the size limit
             "PETER@PARTNER.EXAMPLE -> ANNA@OFFICE.LAN",                  // Received for, POP3S
             "MONITOR@HOSTING.EXAMPLE -> POSTMASTER@OFFICE.LAN, ADMIN@OFFICE.LAN",  // STLS
         }) {
        EXPECT_TRUE(shown.count(expected)) << expected << "\n" << run.output;
    }
    const std::string received = sandbox + "/servers/smtp/sink";
    const int files = FilesContaining(received, "");
    EXPECT_EQ(files, static_cast<int>(shown.size()));
    EXPECT_EQ(FilesContaining(received, "!!!Velquorin WARNING!!!"), 2);
    const std::string counts =
        "skipped: 2 (2 replaced by a warning copy); delivered: " + std::to_string(files) +
        "; failed: 0; still waiting: 0";
    EXPECT_NE(run.output.find("Messages downloaded: " + std::to_string(files - 2) + "; " + counts),
              std::string::npos)
        << run.output;

    // Stopped in order, nothing left running, nothing written to the work folder.
    const size_t gatewayStop = run.output.find("Stopping the gateway");
    const size_t serverStop = run.output.find("Stopping the sandbox servers");
    EXPECT_LT(gatewayStop, serverStop);
    EXPECT_NE(run.output.find("VelquorinMail - Not Running", gatewayStop), std::string::npos);
    const std::vector<std::string> left = ProcessesLeft(session, folder.Path());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    EXPECT_FALSE(fs::exists(workdir));
}
