#include "apps/daemon/OnceRun.h"

#include <filesystem>

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"
#include "engine/spool/Spool.h"

namespace {

// Queue pairs still waiting for delivery: the message files of RCV, as an upload pass sees them.
int waitingPairs(const WorkFolder& folder) {
    int count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.folder(WorkFolder::Folder::Rcv), error)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.size() > 4 && name[0] != '.' &&
            name.ends_with(".rcv")) {
            ++count;
        }
    }
    return count;
}

}  // namespace

OnceRun::OnceRun(WorkFolder folder, GatewayHost& host, const Clock& clock)
    : host_(host), log_(folder, clock, &host), gateway_(host, log_, clock, folder) {
    gateway_.state().running = 1;
}

int OnceRun::run() {
    GatewayState& state = gateway_.state();
    const WorkFolder& folder = state.workFolder;
    Spool(folder).createFolders();
    auto config = std::make_shared<ConfigRecord>();
    if (!loadConfig(folder, *config)) {
        std::string reason = configReadFailure(folder);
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
    for (std::size_t slot = 0; slot < ConfigRecord::kSlots && state.running != 0; ++slot) {
        if (config->mailbox(slot).isActive()) workers.downloadMailbox(static_cast<int>(slot));
    }
    const bool failed = state.downloadError != 0;
    const char* finished = failed ? "Finished downloading with error(s)" : "Finished downloading";
    host_.setTooltip(finished);
    host_.setStatusText(GatewayHost::StatusLine::Pop3, finished);
    log_.WritePop3Log("POP3", "", "", finished);

    if (state.running != 0) workers.uploadSpool();
    return failed || waitingPairs(folder) > 0 ? kIncomplete : kDone;
}
