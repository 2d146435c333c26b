/*
 * Runs test programs as child processes with fork and execve. start builds the arguments and an
 * environment derived from the test's own, then redirects input from /dev/null and output to a
 * file. waitStopOrEnd polls waitpid until the child stops itself, ends or runs out of time. kill
 * ends a child even when stopped, and the destructor calls it for a child still held. run combines
 * start, wait and kill, then reads the output file back.
 */
#include "tests/powercut/ChildRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "testing/peers/PeerFiles.h"

extern char** environ;

namespace {

// Variables that steer the gateway at a cut: a child gets them only when the test says so.
constexpr std::string_view kCutVariables[] = {"VELQUORIN_CUT_AT=", "VELQUORIN_NO_SYNC="};

// Drops each inherited variable that is a cut variable or is named by an added entry, then appends
// the added entries. The prefix includes '=', so FOO= drops FOO but not FOOBAR. An entry without
// '=' gives an empty prefix, which matches and drops every inherited variable.
std::vector<std::string> childEnvironment(const std::vector<EnvironmentEntry>& added) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool dropped = false;
        for (std::string_view cut : kCutVariables) dropped = dropped || text.starts_with(cut);
        for (const EnvironmentEntry& add : added) {
            dropped = dropped || text.starts_with(add.substr(0, add.find('=') + 1));
        }
        if (!dropped) entries.emplace_back(text);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

}  // namespace

ChildRun::~ChildRun() {
    if (pid_ > 0) kill();
}

bool ChildRun::start(const std::vector<std::string>& argv,
                     const std::vector<EnvironmentEntry>& environment,
                     const std::string& outputPath) {
    // Everything the child needs is built before fork: only async-signal-safe calls follow.
    std::vector<std::string> envText = childEnvironment(environment);
    std::vector<char*> args;
    // execve takes non-const char pointers. The strings stay owned by argv and envText until the
    // exec.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& entry : envText) env.push_back(entry.data());
    env.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // Exit code 127 when execve fails, which run reports as Exited with that status.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    return true;
}

ChildState ChildRun::waitStopOrEnd(std::chrono::milliseconds limit) {
    ChildState state;
    if (pid_ <= 0) return state;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WUNTRACED reports a self-stop, and WNOHANG lets the loop check the limit between 5 ms
        // sleeps.
        const pid_t seen = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (seen == pid_) {
            // A stopped child keeps pid_, so kill can end it later.
            if (WIFSTOPPED(status)) {
                state.how = ChildState::How::Stopped;
                return state;
            }
            // Once reaped, pid_ is cleared so that neither kill nor the destructor signals the
            // number again.
            pid_ = -1;
            state.how = WIFEXITED(status) ? ChildState::How::Exited : ChildState::How::Killed;
            if (WIFEXITED(status)) state.exitStatus = WEXITSTATUS(status);
            return state;
        }
        // On timeout the child is left running with pid_ kept, and the caller decides whether to
        // kill it.
        if (std::chrono::steady_clock::now() > until) {
            state.how = ChildState::How::TimedOut;
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildRun::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ChildState ChildRun::run(const std::vector<std::string>& argv,
                         const std::vector<EnvironmentEntry>& environment,
                         const std::string& outputPath, std::string& output,
                         std::chrono::milliseconds limit) {
    ChildRun child;
    ChildState state;
    if (child.start(argv, environment, outputPath)) {
        state = child.waitStopOrEnd(limit);
        // A stop without a cut wanted is not expected: the child is ended like a hung one.
        if (state.how != ChildState::How::Exited) child.kill();
    }
    // The file is read even when start failed or the child was killed.
    output = PeerFiles::Read(outputPath);
    return state;
}

std::string runSystemTool(const std::vector<std::string>& argv, const std::string& scratchFile,
                          int& status) {
    std::string output;
    const ChildState state = ChildRun::run(argv, {}, scratchFile, output);
    // Anything but a normal exit, including a timeout or a failed start, gives -1.
    status = state.how == ChildState::How::Exited ? state.exitStatus : -1;
    return output;
}
