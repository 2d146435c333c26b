// velquorind: the VelquorinMail gateway without a desktop, as a service or for one run.
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/AppVersion.h"
#include "apps/common/WorkFolderClaim.h"
#include "apps/daemon/DaemonOptions.h"
#include "apps/daemon/GatewayDaemon.h"
#include "apps/daemon/OnceRun.h"
#include "apps/daemon/ServiceHealth.h"
#include "apps/daemon/ServiceJournal.h"
#include "apps/daemon/SignalHandover.h"
#include "apps/daemon/SignalWatcher.h"
#include "platform/SystemClock.h"

int main(int argc, char** argv) {
    // Output may go to a pipe that closes; a lost line must not end the gateway.
    std::signal(SIGPIPE, SIG_IGN);
    std::optional<DaemonOptions> options =
        DaemonOptions::parse(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
    if (!options) return DaemonOptions::kBadOption;
    if (options->help) {
        std::cout << DaemonOptions::usage();
        return 0;
    }
    if (options->version) {
        std::cout << "velquorind " << kAppVersion << "\n";
        return 0;
    }
    WorkFolder folder(options->workdir);
    // Held until the program ends, whichever way: a second gateway on the folder would deliver
    // every message a second time.
    WorkFolderLock lock(folder);
    if (!claimWorkFolder(lock, "velquorind", std::cerr)) return kWorkFolderInUse;

    if (options->once) {
        SystemClock clock;
        OnceRun once(folder, std::cout, clock);
        SignalWatcher signals([&once](int) { once.requestStop(); });
        return once.run();
    }

    // Signals that arrive while the daemon is being built are handed over once it exists.
    SignalHandover handover;
    SignalWatcher signals([&handover](int signal) { handover.signal(signal); });
    GatewayDaemon gateway(folder, std::cout);
    gateway.setHealthSource([folder] { return serviceHealth(folder); });
    if (options->metrics) {
        std::string error;
        if (!gateway.openMetrics(*options->metrics, error)) {
            const std::string failure =
                "velquorind: cannot serve metrics on " + options->metrics->text() + ": " + error;
            // An error in the journal, as the service's own failures are.
            if (!serviceJournal::isStandardOutput() ||
                !serviceJournal::send(ServiceLine{ServiceLine::kError, failure, {}, {}})) {
                std::cerr << failure << "\n";
            }
            return DaemonOptions::kMetricsUnavailable;
        }
    }
    handover.attach(gateway);
    return gateway.run();
}
