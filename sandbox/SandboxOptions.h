// SandboxOptions: the command line of velquorin-sandbox.
//
//   velquorin-sandbox --folder DIR [--daemon PATH] [--samples DIR] [--corpus DIR]
//   velquorin-sandbox --help | --version
// A plain value; parse() is a pure function.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct SandboxOptions {
    std::string folder;   // everything the sandbox writes lives here
    std::string daemon;   // the velquorind to run
    std::string samples;  // sandbox/samples of the checkout
    std::string corpus;   // .cache/corpora of the checkout; may be missing
    bool help = false;
    bool version = false;

    // The options after the program name, with the defaults of this build filled in, or nothing
    // after telling `err` what is wrong.
    static std::optional<SandboxOptions> parse(const std::vector<std::string>& args,
                                               std::ostream& err);
    static const char* usage();
};
