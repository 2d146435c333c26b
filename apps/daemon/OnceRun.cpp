#include "apps/daemon/OnceRun.h"

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"
#include "engine/control/DownloadRound.h"
#include "engine/flow/WaitingPairs.h"
#include "engine/spool/Spool.h"

OnceRun::OnceRun(WorkFolder folder, GatewayHost& host, const Clock& clock)
    : host_(host), log_(folder, clock, &host), gateway_(host, log_, clock, folder) {
    gateway_.state().running = 1;
}

int OnceRun::run() {
    GatewayState& state = gateway_.state();
    const WorkFolder& folder = state.workFolder;
    Spool(folder).createFolders();
    auto config = std::make_shared<ConfigRecord>();
    if (Status loaded = loadConfig(folder, *config); !loaded.ok()) {
        std::string reason = configReadFailure(folder, loaded);
        host_.showNotice("Unable to read the configuration file");
        host_.showNotice("velquorind: " + reason);
        return kNoConfiguration;
    }
    state.setConfig(config);
    state.setSmtpAddress(SmtpServerAddress::parse(config->smtpServer.view()));
    GatewayWorkers& workers = gateway_.workers();

    state.downloadError = 0;
    host_.setStatusText(GatewayHost::StatusLine::Pop3, "Start downloading");
    log_.WritePop3Log("POP3", "", "", "Start downloading");
    // A stop that came before the first mailbox downloads none.
    if (state.running != 0) {
        downloadEveryActiveMailbox(workers, *config, [&state] { return state.running == 0; });
    }
    const bool failed = state.downloadError != 0;
    const char* finished = failed ? "Finished downloading with error(s)" : "Finished downloading";
    host_.setTooltip(finished);
    host_.setStatusText(GatewayHost::StatusLine::Pop3, finished);
    log_.WritePop3Log("POP3", "", "", finished);

    state.uploadErrors = 0;
    if (state.running != 0) workers.uploadSpool();
    const bool unfiled = state.uploadErrors != 0;
    return failed || unfiled || countWaitingPairs(folder) > 0 ? kIncomplete : kDone;
}
