// Measuring one run of a program in a child process of the benchmark: its wall time, CPU time
// (user + system) and peak resident memory are its own. The child is forked from the benchmark, so
// it must not hold large buffers of the parent when it starts; a child that runs another program
// execs it.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

struct Figures {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    int status = -1;
};

// Runs `body` (returning the exit status) in a child process and measures it.
template <typename Body>
Figures Measure(Body body) {
    Figures f;
    auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// The median of some values (the middle one of three runs, say); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The load average of the last minute, to print beside the figures: the machine may be shared.
inline double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}
