// ChildProgram: one of our own programs (velquorind, velquorin-config) run as a child of the
// test, with its standard output and error in a file, so a test can signal it, wait for it with a
// limit and read what it wrote. Test thread only.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/folders/TempWorkFolder.h"

class ChildProgram {
public:
    ChildProgram() = default;
    ~ChildProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Starts argv[0] with argv; stdin is /dev/null, stdout and stderr go to outputPath.
    bool start(const std::vector<std::string>& argv, const std::string& outputPath) {
        output_ = outputPath;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> args;
            for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }

    void signal(int number) const { ::kill(pid_, number); }

    // The exit status, or nothing when the child did not end (or was killed) within `limit`.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Waits until the output holds `text`; false when it did not appear within `limit`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit,
                       std::size_t occurrences = 1) const {
        auto until = std::chrono::steady_clock::now() + limit;
        do {
            if (count(text) >= occurrences) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    std::size_t count(const std::string& text) const {
        std::string out = output();
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos;
             at = out.find(text, at + text.size())) {
            ++n;
        }
        return n;
    }

    std::string output() const { return readBytes(output_); }

    // Runs argv to completion (at most `limit`) and returns its exit status.
    static std::optional<int> run(const std::vector<std::string>& argv,
                                  const std::string& outputPath,
                                  std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        ChildProgram child;
        if (!child.start(argv, outputPath)) return std::nullopt;
        return child.waitFor(limit);
    }

private:
    pid_t pid_ = -1;
    std::string output_;
};
