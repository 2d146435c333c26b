/*
 * Turns the sandbox's command line into a SandboxOptions, starting from defaults fixed at build
 * time: the daemon path, plus two folders below the checkout named by VQ_SOURCE_DIR. Each argument
 * is either a flag or a name that takes the next argument as its value. Anything else, or a name
 * with a missing or empty value, ends parsing with a message on err. A repeated name keeps its
 * last value, and the required folder and daemon are checked only after the whole list has been
 * read.
 */
#include "sandbox/SandboxOptions.h"

#ifndef VQ_SOURCE_DIR
#error "VQ_SOURCE_DIR must name the checkout"
#endif
#ifndef VQ_DAEMON_PATH
// When the build bakes in no daemon, the default is empty, and parse then insists on --daemon.
#define VQ_DAEMON_PATH ""
#endif

std::optional<SandboxOptions> SandboxOptions::parse(const std::vector<std::string>& args,
                                                    std::ostream& err) {
    SandboxOptions options;
    options.daemon = VQ_DAEMON_PATH;
    options.samples = std::string(VQ_SOURCE_DIR) + "/sandbox/samples";
    options.corpus = std::string(VQ_SOURCE_DIR) + "/.cache/corpora";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // value stays null unless arg matched one of the four names that take a value, which is
        // how an unknown argument is told apart.
        std::string* value = nullptr;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--folder") value = &options.folder;
        if (arg == "--daemon") value = &options.daemon;
        if (arg == "--samples") value = &options.samples;
        if (arg == "--corpus") value = &options.corpus;
        if (value == nullptr) {
            err << "velquorin-sandbox: unknown argument " << arg
                << "\nTry 'velquorin-sandbox --help'.\n";
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, so "--folder --daemon"
        // sets folder to "--daemon". Only an empty string, or running off the end of the list, is
        // refused.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            err << "velquorin-sandbox: " << arg << " needs a value\n";
            return std::nullopt;
        }
        *value = args[++i];
    }
    // Help and version skip the required-value checks, so "--help" alone parses even in a build
    // without a daemon.
    if (options.help || options.version) return options;
    if (options.folder.empty()) {
        err << "velquorin-sandbox: --folder DIR is required\nTry 'velquorin-sandbox --help'.\n";
        return std::nullopt;
    }
    if (options.daemon.empty()) {
        err << "velquorin-sandbox: this build has no velquorind; name one with --daemon PATH\n";
        return std::nullopt;
    }
    return options;
}

const char* SandboxOptions::usage() {
    return "Usage: velquorin-sandbox --folder DIR [--daemon PATH] [--samples DIR] [--corpus DIR]\n"
           "Starts a private Dovecot POP3 server and an SMTP receiver (Postfix's smtp-sink) on\n"
           "127.0.0.1, fills three mailboxes with sample mail, writes a gateway configuration\n"
           "that points at both, and runs velquorind on it, showing its activity lines. After\n"
           "the first download and upload it prints where everything is and a summary. Ctrl-C\n"
           "(SIGINT, SIGTERM or SIGHUP) stops the gateway first, then the servers.\n"
           "\n"
           "  --folder DIR    the sandbox folder; made anew at each start (a folder that holds\n"
           "                  anything but an earlier sandbox is refused)\n"
           "  --daemon PATH   the velquorind to run (default: the one of this build)\n"
           "  --samples DIR   the sample mail, one subfolder per mailbox (default: "
           "sandbox/samples)\n"
           "  --corpus DIR    the fetched real-world corpus; a few of its messages are added when\n"
           "                  it is there (default: .cache/corpora)\n"
           "  --help          show this text\n"
           "  --version       show the version\n";
}
