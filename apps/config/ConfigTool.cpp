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
#include "apps/config/AlertsToml.h"
#include "apps/config/ConfigTomlReader.h"
#include "apps/config/ConfigTomlWriter.h"
#include "apps/config/OAuthCommand.h"
#include "apps/config/RoadCommands.h"
#include "apps/config/StatusCommand.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/SignInFile.h"
#include "engine/config/TrustFile.h"
#include "engine/files/WorkFolder.h"
#include "engine/files/WorkFolderLock.h"
#include "engine/health/AlertSettings.h"
#include "engine/health/EpochTime.h"
#include "platform/SystemClock.h"

static_assert(ConfigTool::kInUse == kWorkFolderInUse);

namespace {

constexpr const char* kUsageText =
    "Usage: velquorin-config [--workdir DIR] COMMAND\n"
    "Reads and writes the gateway's configuration (VLQRIN.CFG in the work folder, and\n"
    "signin.json beside it for mailboxes that sign in with OAuth2).\n"
    "\n"
    "Commands:\n"
    "  export [--with-passwords] [--output FILE]\n"
    "                 write the configuration as TOML (to standard output by default);\n"
    "                 passwords and client secrets are left out unless --with-passwords\n"
    "                 is given\n"
    "  import FILE    check FILE and write it as VLQRIN.CFG (the previous file becomes\n"
    "                 VLQRIN.BAK) and signin.json; passwords and client secrets missing\n"
    "                 from FILE keep their stored values; refused while a gateway works\n"
    "                 on the folder\n"
    "  check FILE     check FILE without writing anything\n"
    "  show           print the configuration with passwords and secrets masked\n"
    "  oauth login MAILBOX [--device] | oauth status | oauth logout MAILBOX\n"
    "                 sign a mailbox in with OAuth2 (a browser anywhere, or with --device a\n"
    "                 code to enter), show each sign-in, or forget one\n"
    "  status [--json | --check]\n"
    "                 the gateway's health: each mailbox and the spool with OK, WARNING or\n"
    "                 CRITICAL and why, the alerts in progress and the last runs; --json for\n"
    "                 scripts; --check prints one line and exits with the level, as a\n"
    "                 monitoring plugin (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN)\n"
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
    "rcv_wait_minutes, failed_mail) is kept in ALERTS.JSN beside VLQRIN.CFG; a FILE without\n"
    "it leaves the alert settings as they are.\n"
    "`ca_file` under [connection] (the default of every mailbox) and under a mailbox names a\n"
    "PEM file of CA certificates trusted besides the system's; it is kept in tls.json.\n"
    "\n"
    "Options:\n"
    "  --workdir DIR  the gateway's work folder (default: the current directory)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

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
    if (options.help || options.version) return options;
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
    if ((options.withPasswords || !options.output.empty()) && options.command != "export") {
        err << "velquorin-config: --with-passwords and --output belong to export\n";
        return std::nullopt;
    }
    if ((options.json || options.check) &&
        (options.command != "status" || (options.json && options.check))) {
        err << "velquorin-config: --json or --check belongs to status\n";
        return std::nullopt;
    }
    return options;
}

// The configuration file's full name, for messages.
std::string shownPath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.string();
}

// The stored configuration; nothing (and why in `loaded`) when there is none.
std::unique_ptr<ConfigRecord> loadStored(const WorkFolder& folder, Status& loaded) {
    auto record = std::make_unique<ConfigRecord>();
    loaded = loadConfig(folder, *record);
    if (!loaded.ok()) return nullptr;
    return record;
}

// Writes `text` to a new file readable by its owner only (it may hold passwords).
bool writePrivateFile(const std::string& path, const std::string& text, std::ostream& err) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err << "velquorin-config: cannot write " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == text.size() && ::close(fd) == 0;
    if (!ok)
        err << "velquorin-config: cannot write " << path << ": " << std::strerror(errno) << "\n";
    return ok;
}

// The stored sign-in settings; false (after telling `err` why) when the file is damaged or
// unreadable: its client secrets cannot be kept, and it must not be taken as "no OAuth2".
bool loadStoredSignIns(const WorkFolder& folder, SignInList& signIns, std::ostream& err) {
    Status loaded = loadSignIns(folder, signIns);
    if (loaded.ok()) return true;
    err << "velquorin-config: " << loaded.path() << ": " << loaded.reason()
        << " (repair or remove the file; removing it makes every mailbox sign in with its "
           "password until the sign-in settings are imported again)\n";
    return false;
}

// The stored TLS settings; false (after telling `err` why) when the file is damaged or unreadable:
// exporting or importing without them would drop the CA files it names.
bool loadStoredTrust(const WorkFolder& folder, TrustSettings& trust, std::ostream& err) {
    Status loaded = loadTrust(folder, trust);
    if (loaded.ok()) return true;
    err << "velquorin-config: " << loaded.path() << ": " << loaded.reason()
        << " (repair or remove the file; removing it leaves every mailbox without a CA file "
           "until the configuration is imported again)\n";
    return false;
}

int exportConfig(const Options& options, const WorkFolder& folder, std::ostream& out,
                 std::ostream& err, ConfigTomlWriter::Passwords passwords) {
    Status loaded;
    std::unique_ptr<ConfigRecord> record = loadStored(folder, loaded);
    if (!record) {
        err << "velquorin-config: " << configReadFailure(folder, loaded) << "\n";
        return ConfigTool::kUsage;
    }
    SignInList signIns;
    if (!loadStoredSignIns(folder, signIns, err)) return ConfigTool::kUsage;
    TrustSettings trust;
    if (!loadStoredTrust(folder, trust, err)) return ConfigTool::kUsage;
    std::string text = ConfigTomlWriter::write(*record, passwords, signIns, trust);
    if (AlertSettingsFile::exists(folder)) {
        AlertSettings settings;
        if (Status read = AlertSettingsFile::load(folder, settings); !read.ok()) {
            err << "velquorin-config: " << read.toString() << "; [alerts] shows the defaults\n";
        }
        text += AlertsToml::write(settings);
    }
    if (options.output.empty()) {
        out << text;
        return out ? ConfigTool::kOk : ConfigTool::kFailed;
    }
    return writePrivateFile(options.output, text, err) ? ConfigTool::kOk : ConfigTool::kFailed;
}

int importConfig(const Options& options, const WorkFolder& folder, std::ostream& out,
                 std::ostream& err, bool write) {
    std::string document;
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
    if (write && !claimWorkFolder(lock, "velquorin-config", err)) {
        err << "velquorin-config: nothing written; stop the gateway, import, then start it again\n";
        return ConfigTool::kInUse;
    }
    Status loaded;  // no stored configuration is fine: the document is then read on its own
    std::unique_ptr<ConfigRecord> stored = loadStored(folder, loaded);
    SignInList storedSignIns;
    if (!loadStoredSignIns(folder, storedSignIns, err)) {
        err << "velquorin-config: nothing written\n";
        return ConfigTool::kFailed;
    }
    ConfigTomlReader reader(stored.get(), &storedSignIns);
    std::unique_ptr<ConfigRecord> record = reader.read(document);
    std::vector<ConfigTomlError> errors = reader.errors();
    const std::optional<AlertSettings> alerts = AlertsToml::read(document, errors);
    const std::string source = options.file == "-" ? "<stdin>" : options.file;
    if (!record || errors.size() != reader.errors().size()) {
        std::stable_sort(
            errors.begin(), errors.end(),
            [](const ConfigTomlError& a, const ConfigTomlError& b) { return a.line < b.line; });
        for (const ConfigTomlError& error : errors) err << error.format(source) << "\n";
        err << "velquorin-config: " << errors.size() << " error(s); nothing written\n";
        return ConfigTool::kFailed;
    }
    if (!write) {
        out << source << ": configuration is valid\n";
        return ConfigTool::kOk;
    }
    // First, so that a configuration naming new OAuth2 mailboxes never runs without their
    // settings; the file is replaced whole or not at all.
    if (Status saved = saveSignIns(folder, reader.signIns()); !saved.ok()) {
        err << "velquorin-config: cannot write " << shownPath(saved.path()) << ": "
            << saved.reason() << "; nothing written\n";
        return ConfigTool::kFailed;
    }
    if (Status saved = saveTrust(folder, reader.trust()); !saved.ok()) {
        err << "velquorin-config: cannot write " << shownPath(saved.path()) << ": "
            << saved.reason() << "; nothing written\n";
        return ConfigTool::kFailed;
    }
    if (Status saved = saveConfig(folder, *record); !saved.ok()) {
        err << "velquorin-config: cannot write " << shownPath(folder.configFile()) << ": "
            << saved.reason() << "\n";
        return ConfigTool::kFailed;
    }
    out << "Configuration written to " << shownPath(folder.configFile());
    if (stored) out << " (the previous one is " << shownPath(folder.configBackupFile()) << ")";
    out << "\n";
    if (!reader.signIns().empty())
        out << "Sign-in settings written to " << shownPath(folder.signInFile()) << "\n";
    if (!reader.trust().empty())
        out << "TLS settings written to " << shownPath(folder.trustFile()) << "\n";
    if (alerts) {
        if (Status saved = AlertSettingsFile::save(folder, *alerts); !saved.ok()) {
            err << "velquorin-config: cannot write " << shownPath(folder.alertSettingsFile())
                << ": " << saved.reason() << "\n";
            return ConfigTool::kFailed;
        }
        out << "Alert settings written to " << shownPath(folder.alertSettingsFile()) << "\n";
    }
    return ConfigTool::kOk;
}

}  // namespace

int ConfigTool::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        const LocalTime now = SystemClock().now();
        const StatusCommand::Form form = options->check  ? StatusCommand::Form::Check
                                         : options->json ? StatusCommand::Form::Json
                                                         : StatusCommand::Form::Table;
        return StatusCommand::run(folder, form, EpochTime::seconds(now), now.utcOffsetSeconds, out,
                                  err);
    }
    if (options->command == "show") {
        return exportConfig(*options, folder, out, err, ConfigTomlWriter::Passwords::Mask);
    }
    return importConfig(*options, folder, out, err, options->command == "import");
}
