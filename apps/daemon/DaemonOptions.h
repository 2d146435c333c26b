// DaemonOptions: the command line of velquorind.
//
//   velquorind [--workdir DIR] [--once]    run the gateway (or one download and upload pass)
//   velquorind [--workdir DIR] --metrics [ADDRESS:]PORT   the service, serving its metrics
//   velquorind --version | --help
// A plain value; parse() is a pure function.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/daemon/MetricsServer.h"

struct DaemonOptions {
    std::string workdir;  // empty: the current directory
    bool once = false;
    bool help = false;
    bool version = false;
    std::optional<MetricsAddress> metrics;  // the service only

    // The exit status for a command line that cannot be followed.
    static constexpr int kBadOption = 2;
    // The service's exit status when the metrics address cannot be had (in use, not local).
    static constexpr int kMetricsUnavailable = 4;

    // The options after the program name, or nothing after telling `err` what is wrong.
    static std::optional<DaemonOptions> parse(const std::vector<std::string>& args,
                                              std::ostream& err);
    static const char* usage();
};
