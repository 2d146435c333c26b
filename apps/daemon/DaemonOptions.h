// DaemonOptions: the command line of velquorind.
//
//   velquorind [--workdir DIR] [--once]    run the gateway (or one download and upload pass)
//   velquorind --version | --help
// A plain value; parse() is a pure function.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct DaemonOptions {
    std::string workdir;  // empty: the current directory
    bool once = false;
    bool help = false;
    bool version = false;

    // The options after the program name, or nothing after telling `err` what is wrong.
    static std::optional<DaemonOptions> parse(const std::vector<std::string>& args,
                                              std::ostream& err);
    static const char* usage();
};
