/*
 * A command-line tool that exports, shows, checks and imports the gateway's configuration, and
 * runs the status command. run first hands arguments matched by OAuthCommand or RoadCommands to
 * them. It then parses the options and sends export and show to exportConfig, with passwords
 * included, omitted or masked. check and import go to importConfig, which reads the document and
 * holds the work-folder lock. On import it claims the folder, loads the stored settings so missing
 * passwords and secrets can be kept, checks the document with ConfigTomlReader, and saves. Each
 * path returns one of ConfigTool's exit codes.
 */
#include "apps/config/ConfigTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "apps/common/AppVersion.h"
#include "apps/common/ConfigReadFailure.h"
#include "apps/common/WorkFolderClaim.h"
#include "apps/config/ConfigTomlReader.h"
#include "apps/config/ConfigTomlWriter.h"
#include "apps/config/OAuthCommand.h"
#include "apps/config/RoadCommands.h"
#include "apps/config/SpoolFileSystem.h"
#include "apps/config/StatusCommand.h"
#include "engine/config/AlertSettings.h"
#include "engine/config/Settings.h"
#include "engine/files/WorkFolder.h"
#include "engine/files/WorkFolderLock.h"
#include "engine/health/EpochTime.h"
#include "platform/SystemClock.h"

// importConfig returns ConfigTool::kInUse when the work-folder claim fails, so the build stops if
// this code and the claim's code ever differ.
static_assert(ConfigTool::kInUse == kWorkFolderInUse);

namespace {

// Printed by --help. It lists the commands and options that parseArgs, OAuthCommand and
// RoadCommands accept.
constexpr const char* kUsageText =
    "Usage: velquorin-config [--workdir DIR] COMMAND\n"
    "Reads and writes the gateway's configuration (VLQRIN.CFG in the work folder, and\n"
    "gateway.json and mailboxes.json beside it for the settings it has no room for).\n"
    "\n"
    "Commands:\n"
    "  export [--with-passwords] [--output FILE]\n"
    "                 write the configuration as TOML (to standard output by default);\n"
    "                 passwords and client secrets are left out unless --with-passwords\n"
    "                 is given\n"
    "  import FILE    check FILE and write it as VLQRIN.CFG (the previous file becomes\n"
    "                 VLQRIN.BAK), gateway.json and mailboxes.json; passwords and client\n"
    "                 secrets missing from FILE keep their stored values; refused while a\n"
    "                 gateway works on the folder\n"
    "  check FILE     check FILE without writing anything; also names the file system\n"
    "                 of the spool and how the gateway syncs its files there\n"
    "  show           print the configuration with passwords and secrets masked\n"
    "  oauth login MAILBOX [--device] | oauth status | oauth logout MAILBOX\n"
    "                 sign a mailbox in with OAuth2 (a browser anywhere, or with --device a\n"
    "                 code to enter), show each sign-in, or forget one\n"
    "  status [--json | --check]\n"
    "                 the gateway's health: each mailbox and the spool with OK, WARNING or\n"
    "                 CRITICAL and why, the spool's file system, the alerts in progress and\n"
    "                 the last runs; --json for scripts; --check prints one line and exits\n"
    "                 with the level, as a monitoring plugin (0 OK, 1 WARNING, 2 CRITICAL,\n"
    "                 3 UNKNOWN)\n"
    "  trace ID [--json] | trace --from ADDRESS --date YYYY-MM-DD [--json]\n"
    "                 follow one message: the mailbox and server it came from, why each\n"
    "                 recipient was chosen, its queue pair and folder now, and the SMTP\n"
    "                 server's replies; ID is a Message-ID or a queue pair (0-12); the\n"
    "                 date is the day it was downloaded; exits 1 when none is found\n"
    "  requeue PAIR... | requeue --all\n"
    "                 move failed mail (pairs in FAILED) back to RCV to be sent again,\n"
    "                 under a new queue name when its own is taken; refused while a\n"
    "                 gateway works on the folder\n"
    "\n"
    "The table [alerts] of FILE (postmaster, failures_in_a_row, hours_without_success,\n"
    "rcv_wait_minutes, failed_mail) is kept in gateway.json beside VLQRIN.CFG; a FILE without\n"
    "it leaves the alert settings as they are.\n"
    "`ca_file` under [connection] (the default of every mailbox) and under a mailbox names a\n"
    "PEM file of CA certificates trusted besides the system's; it is kept in gateway.json and\n"
    "mailboxes.json.\n"
    "\n"
    "Options:\n"
    "  --workdir DIR  the gateway's work folder (default: the current directory)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

// `command` is the first plain argument and `file` the second. `output` and `withPasswords` apply
// only to export, and `json` and `check` only to status.
struct Options {
    std::string workdir;
    std::string command;
    std::string file;
    std::string output;
    bool withPasswords = false;
    bool json = false;
    bool check = false;
    bool help = false;
    bool version = false;
};

// The options, or nothing after telling `err` what is wrong.
std::optional<Options> parseArgs(const std::vector<std::string>& args, std::ostream& err) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so "--workdir" as
        // the last argument is an error rather than an empty folder.
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 < args.size()) return args[++i];
            err << "velquorin-config: " << name << " needs a value\n";
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--with-passwords") {
            options.withPasswords = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--workdir" || arg == "--output" || arg == "-o") {
            std::optional<std::string> v = value(arg.c_str());
            if (!v) return std::nullopt;
            (arg == "--workdir" ? options.workdir : options.output) = *v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "velquorin-config: unknown option " << arg << "\n";
            return std::nullopt;
        } else if (options.command.empty()) {
            options.command = arg;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            err << "velquorin-config: unexpected argument " << arg << "\n";
            return std::nullopt;
        }
    }
    // --help or --version skips every check below, so "--help" works with no command at all.
    if (options.help || options.version) return options;
    // import and check require FILE, while export, show and status must have none. Any other
    // command word is refused here.
    bool needsFile = options.command == "import" || options.command == "check";
    bool known = needsFile || options.command == "export" || options.command == "show" ||
                 options.command == "status";
    if (!known) {
        err << (options.command.empty() ? std::string("velquorin-config: no command given")
                                        : "velquorin-config: unknown command " + options.command)
            << "\n";
        return std::nullopt;
    }
    if (needsFile && options.file.empty()) {
        err << "velquorin-config: " << options.command << " needs a FILE\n";
        return std::nullopt;
    }
    if (!needsFile && !options.file.empty()) {
        err << "velquorin-config: unexpected argument " << options.file << "\n";
        return std::nullopt;
    }
    // "show --output x" or "import f --with-passwords" is refused, not silently ignored.
    if ((options.withPasswords || !options.output.empty()) && options.command != "export") {
        err << "velquorin-config: --with-passwords and --output belong to export\n";
        return std::nullopt;
    }
    // --json and --check each require status and exclude each other, so "status --json --check" is
    // refused.
    if ((options.json || options.check) &&
        (options.command != "status" || (options.json && options.check))) {
        err << "velquorin-config: --json or --check belongs to status\n";
        return std::nullopt;
    }
    return options;
}

// The configuration file's full name, for messages.
std::string shownPath(const std::string& path) {
    // When the full name cannot be formed, the name as given is shown.
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.string();
}

// The full names of `paths`, for messages; "none" when there is none.
std::string shownPaths(const std::vector<std::string>& paths) {
    std::string text;
    // The names are joined with ", ", and an empty list shows "none".
    for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + shownPath(path);
    return text.empty() ? std::string("none") : text;
}

// Writes `text` to a new file readable by its owner only (it may hold passwords).
bool writePrivateFile(const std::string& path, const std::string& text, std::ostream& err) {
    // The 0600 mode given to open applies only when the file is created. O_TRUNC empties an
    // existing file, and the fchmod that follows sets owner-only access on it as well.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err << "velquorin-config: cannot write " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    // Writes until every byte is out, retrying a call interrupted by a signal and continuing after
    // a short write. A zero or failed write stops the loop.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Success needs every byte written and a successful close. Both failures report errno.
    bool ok = done == text.size() && ::close(fd) == 0;
    if (!ok)
        err << "velquorin-config: cannot write " << path << ": " << std::strerror(errno) << "\n";
    return ok;
}

// The settings beside VLQRIN.CFG could not be read: they must not be taken as "none" (an export
// or an import without them would drop the sign-ins, CA files and alert settings they hold).
void sideSettingsFailure(const Status& loaded, std::ostream& err) {
    // Names the side file and the reason, and explains what removing the file would reset.
    err << "velquorin-config: " << loaded.path() << ": " << loaded.reason()
        << " (repair or remove the file; removing it gives every mailbox and the gateway the "
           "default settings, such as signing in with the password, until the settings are "
           "imported again)\n";
}

// The first side file that could not be read; ok when both were.
Status sideFailure(const SettingsLoad& loaded) {
    // The gateway file is checked first. When it was read, the mailbox file's status is returned,
    // which may itself be ok.
    return loaded.gateway.ok() ? loaded.mailboxes : loaded.gateway;
}

// Used by both export and show. Either read failure ends with kUsage and writes nothing.
int exportConfig(const Options& options, const WorkFolder& folder, std::ostream& out,
                 std::ostream& err, ConfigTomlWriter::Passwords passwords) {
    Settings settings;
    const SettingsLoad loaded = settings.load(folder);
    if (!loaded.record.ok()) {
        err << "velquorin-config: " << configReadFailure(folder, loaded.record) << "\n";
        return ConfigTool::kUsage;
    }
    if (Status failed = sideFailure(loaded); !failed.ok()) {
        sideSettingsFailure(failed, err);
        return ConfigTool::kUsage;
    }
    const std::string text = ConfigTomlWriter::write(settings, passwords);
    if (options.output.empty()) {
        out << text;
        // A failed stream, such as a closed pipe, turns into kFailed.
        return out ? ConfigTool::kOk : ConfigTool::kFailed;
    }
    return writePrivateFile(options.output, text, err) ? ConfigTool::kOk : ConfigTool::kFailed;
}

int importConfig(const Options& options, const WorkFolder& folder, std::ostream& out,
                 std::ostream& err, bool write) {
    std::string document;
    // "-" reads the document from standard input. A file is read in binary mode so its bytes reach
    // the reader unchanged.
    if (options.file == "-") {
        document.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(options.file, std::ios::binary);
        if (!in) {
            err << "velquorin-config: cannot read " << options.file << ": " << std::strerror(errno)
                << "\n";
            return ConfigTool::kFailed;
        }
        document.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Held from reading the stored configuration (for its passwords) to writing the new one.
    WorkFolderLock lock(folder);
    // Only import claims the folder, so check still runs while a gateway works on it.
    if (write && !claimWorkFolder(lock, "velquorin-config", err)) {
        err << "velquorin-config: nothing written; stop the gateway, import, then start it again\n";
        return ConfigTool::kInUse;
    }
    // No stored configuration is fine: the document is then read on its own. Stored settings
    // beside it that cannot be read are not: their secrets and groups could not be kept.
    Settings stored;
    const SettingsLoad loaded = stored.load(folder);
    if (Status failed = sideFailure(loaded); !failed.ok()) {
        sideSettingsFailure(failed, err);
        err << "velquorin-config: nothing written\n";
        return ConfigTool::kFailed;
    }
    // `stored` is passed even when no stored record was loaded. The reader then finds no password
    // or secret to keep.
    ConfigTomlReader reader(&stored);
    std::unique_ptr<Settings> settings = reader.read(document);
    // Messages name "<stdin>" when the document came from standard input.
    const std::string source = options.file == "-" ? "<stdin>" : options.file;
    if (!settings) {
        // Every collected error is printed with its line and field, and then the count.
        for (const ConfigTomlError& error : reader.errors()) err << error.format(source) << "\n";
        err << "velquorin-config: " << reader.errors().size() << " error(s); nothing written\n";
        return ConfigTool::kFailed;
    }
    // check stops here without saving and also reports the spool's file system.
    if (!write) {
        out << source << ": configuration is valid\n";
        out << SpoolFileSystem::line(SpoolFileSystem::of(folder)) << "\n";
        return ConfigTool::kOk;
    }
    // A save that fails partway lists which files were written and which were not.
    if (const SettingsSave saved = settings->save(folder); !saved.ok()) {
        err << "velquorin-config: cannot write " << shownPath(saved.failure.path()) << ": "
            << saved.failure.reason() << "; written: " << shownPaths(saved.written)
            << "; not written: " << shownPaths(saved.notWritten) << "\n";
        return ConfigTool::kFailed;
    }
    out << "Configuration written to " << shownPath(folder.configFile());
    // The backup is named only when a previous record was loaded.
    if (loaded.record.ok())
        out << " (the previous one is " << shownPath(folder.configBackupFile()) << ")";
    out << "\n";
    out << "Settings of the gateway and its mailboxes written to "
        << shownPath(folder.gatewaySettingsFile()) << " and "
        << shownPath(folder.mailboxSettingsFile()) << "\n";
    return ConfigTool::kOk;
}

}  // namespace

int ConfigTool::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Arguments either command recognises never reach parseArgs, which knows only export, show,
    // status, import and check.
    if (OAuthCommand::matches(args)) return OAuthCommand::run(args, std::cin, out, err);
    if (RoadCommands::matches(args)) return RoadCommands::run(args, out, err);
    std::optional<Options> options = parseArgs(args, err);
    if (!options) {
        err << "Try 'velquorin-config --help'.\n";
        return kUsage;
    }
    if (options->help) {
        out << kUsageText;
        return kOk;
    }
    if (options->version) {
        out << "velquorin-config " << kAppVersion << "\n";
        return kOk;
    }
    WorkFolder folder(options->workdir);
    if (options->command == "export") {
        return exportConfig(*options, folder, out, err,
                            options->withPasswords ? ConfigTomlWriter::Passwords::Include
                                                   : ConfigTomlWriter::Passwords::Omit);
    }
    if (options->command == "status") {
        // Status gets the current time as epoch seconds, together with the local UTC offset.
        const LocalTime now = SystemClock().now();
        // --check wins over --json. parseArgs has already refused the pair.
        const StatusCommand::Form form = options->check  ? StatusCommand::Form::Check
                                         : options->json ? StatusCommand::Form::Json
                                                         : StatusCommand::Form::Table;
        return StatusCommand::run(folder, form, EpochTime::seconds(now), now.utcOffsetSeconds, out,
                                  err);
    }
    if (options->command == "show") {
        // show is export with masked passwords, and it always goes to standard output because
        // parseArgs refuses --output for it.
        return exportConfig(*options, folder, out, err, ConfigTomlWriter::Passwords::Mask);
    }
    // Only check and import remain here, and only import writes.
    return importConfig(*options, folder, out, err, options->command == "import");
}
