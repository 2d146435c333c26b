/*
 * Reads velquorind's arguments in one pass. Each known flag sets its field, and a value is taken
 * from "=" or from the next argument. The first unknown or incomplete argument ends parsing with a
 * message on `err` and no options. A repeated option leaves its last value. parse only records
 * --help and --version, and usage holds the help text.
 */
#include "apps/daemon/DaemonOptions.h"

std::optional<DaemonOptions> DaemonOptions::parse(const std::vector<std::string>& args,
                                                  std::ostream& err) {
    DaemonOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--once") {
            options.once = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--workdir" && i + 1 < args.size()) {
            options.workdir = args[++i];
        } else if (arg.starts_with("--workdir=")) {
            // Ten is the length of "--workdir=". "--workdir=/srv/mail" gives "/srv/mail", and a
            // bare "--workdir=" gives an empty folder, meaning the current directory.
            options.workdir = arg.substr(10);
        } else if (arg == "--metrics" || arg.starts_with("--metrics=")) {
            std::string value;
            if (arg != "--metrics") {
                // This is also ten characters, for "--metrics=". A bare --metrics as the last
                // argument hands an empty value to MetricsAddress::parse.
                value = arg.substr(10);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            }
            options.metrics = MetricsAddress::parse(value);
            // Whatever MetricsAddress::parse refuses ends parsing, and the message quotes the
            // value as given.
            if (!options.metrics) {
                err << "velquorind: --metrics needs PORT or ADDRESS:PORT with a numeric address "
                       "(127.0.0.1:9100, [::1]:9100), not '"
                    << value << "'\nTry 'velquorind --help'.\n";
                return std::nullopt;
            }
        } else {
            err << "velquorind: "
                << (arg == "--workdir" ? "--workdir needs a folder" : "unknown argument " + arg)
                << "\nTry 'velquorind --help'.\n";
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of --once and --metrics does not matter.
    if (options.once && options.metrics) {
        err << "velquorind: --metrics is for the service, not for --once\n"
               "Try 'velquorind --help'.\n";
        return std::nullopt;
    }
    return options;
}

// A string literal, so the returned pointer stays valid for the whole program.
const char* DaemonOptions::usage() {
    return "Usage: velquorind [--workdir DIR] [--once | --metrics [ADDRESS:]PORT]\n"
           "Runs the VelquorinMail gateway without a desktop: downloads the POP3 mailboxes on\n"
           "the configured schedule and delivers the mail to the local SMTP server. Every step\n"
           "is written as one line to standard output and to the daily logs in DIR/LOGS.\n"
           "\n"
           "  --workdir DIR  the work folder holding VLQRIN.CFG and the spool (default: the\n"
           "                 current directory)\n"
           "  --once         download every enabled mailbox once, make one upload pass and exit:\n"
           "                 0 all done, 1 a download error (mail left at the provider),\n"
           "                 2 no configuration, 3 another gateway works on DIR, 4 a message\n"
           "                 refused for good and filed under FAILED, 5 messages left\n"
           "                 waiting for the SMTP server, 6 a delivered message that could\n"
           "                 not be filed; the most serious cause wins (4, 6, 1, 5)\n"
           "  --metrics [ADDRESS:]PORT\n"
           "                 serve the gateway's health as Prometheus metrics at\n"
           "                 http://ADDRESS:PORT/metrics; ADDRESS is 127.0.0.1 unless given\n"
           "                 (a numeric address; [::1] for IPv6)\n"
           "  --help         show this text\n"
           "  --version      show the version\n"
           "\n"
           "SIGTERM or SIGINT stops the run (waiting up to 60 s for the transfer in hand);\n"
           "SIGHUP stops it and starts again with the configuration read anew, and opens\n"
           "the log files anew.\n"
           "Exit status of the service: 0 after a stop, 2 without a configuration or with a\n"
           "wrong option, 3 when another gateway works on DIR (only one at a time may: it\n"
           "holds DIR/VLQRIN.LCK), 4 when the metrics address cannot be had (in use, say).\n"
           "Under systemd (Type=notify) it reports when it is ready, a status line and the\n"
           "watchdog, and writes its lines to the journal with their priority and mailbox.\n";
}
