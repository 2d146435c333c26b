// ConfigTool: the command line of velquorin-config, which reads and writes the work folder's
// settings (VLQRIN.CFG and the files beside it, see Settings) without the configuration dialog.
//
//   export [--with-passwords] [--output FILE]   the configuration as TOML (stdout by default)
//   import FILE                                 check FILE and write it as VLQRIN.CFG
//   check FILE                                  check FILE only
//   show                                        the configuration with passwords and secrets masked
//   status [--json | --check]                   the gateway's health (see StatusCommand)
//   oauth login|status|logout ...               OAuth2 sign-in of a mailbox (see OAuthCommand)
//   trace ID | requeue PAIR...|--all             a message's road; failed mail sent again
//                                               (see RoadCommands)
// with --workdir DIR (default: the current directory), --help and --version. Import writes with
// the configuration dialog's save, Settings::save (VLQRIN.BAK keeps the previous file, mode
// 0600), and writes nothing when FILE has any fault or the stored settings beside VLQRIN.CFG are
// damaged. Exit status: 0 done, 1 a fault in FILE or a file that could not be written (the message
// names the files written and those not), 2 a usage error, or no configuration or damaged
// settings to export or show, 3 (import) a gateway holds the work folder (it keeps the
// configuration it read, and the desktop program writes its own back), so nothing is written.
// The tables of settings VLQRIN.CFG has no room for ([alerts], `ca_file`, the sign-in) go to the
// files beside it, so VLQRIN.CFG keeps its bytes. `status --check` exits with the health level
// instead (0 to 3). Called from main; one thread.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class ConfigTool {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;
    static constexpr int kInUse = 3;

    // `args` are the arguments after the program name.
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
