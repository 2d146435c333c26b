#include "apps/daemon/OnceRun.h"

#include <filesystem>

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"
#include "engine/flow/MailGatewayWorkers.h"
#include "engine/log/ActivityLog.h"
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

OnceRun::OnceRun(WorkFolder folder, GatewayHost& window, const Clock& clock)
    : window_(window), clock_(clock), state_(std::make_shared<GatewayState>(std::move(folder))) {
    state_->running = 1;
}

int OnceRun::run() {
    const WorkFolder& folder = state_->workFolder;
    Spool(folder).createFolders();
    auto config = std::make_shared<ConfigRecord>();
    if (!loadConfig(folder, *config)) {
        std::string reason = configReadFailure(folder);
        window_.showNotice("Unable to read the configuration file");
        window_.showNotice("velquorind: " + reason);
        return kNoConfiguration;
    }
    state_->setConfig(config);
    state_->setSmtpAddress(SmtpServerAddress::parse(config->smtpServer.view()));
    ActivityLog log(folder, clock_, &window_);
    MailGatewayWorkers workers(state_, window_, log);

    state_->downloadError = 0;
    window_.setStatusText(GatewayHost::StatusLine::Pop3, "Start downloading");
    log.WritePop3Log("POP3", "", "", "Start downloading");
    for (std::size_t slot = 0; slot < ConfigRecord::kSlots && state_->running != 0; ++slot) {
        if (config->mailbox(slot).isActive()) workers.downloadMailbox(static_cast<int>(slot));
    }
    const bool failed = state_->downloadError != 0;
    const char* finished = failed ? "Finished downloading with error(s)" : "Finished downloading";
    window_.setTooltip(finished);
    window_.setStatusText(GatewayHost::StatusLine::Pop3, finished);
    log.WritePop3Log("POP3", "", "", finished);

    if (state_->running != 0) workers.uploadSpool();
    return failed || waitingPairs(folder) > 0 ? kIncomplete : kDone;
}
