/*
 * Runs one download pass over the active mailbox slots, then one upload pass over the spool, and
 * turns the outcome into an exit status. The configuration is loaded first; without it the run
 * returns before any logging or connecting. The download and upload contexts share one
 * ActiveConnection, the log and the `running` flag, so clearing `running` skips the remaining
 * slots and the upload. The run counts as incomplete when a download reported an error or message
 * files still wait in RCV afterwards.
 */
#include "apps/OnceRun.h"

#include <filesystem>
#include <memory>

#include "engine/ActiveConnection.h"
#include "engine/ActivityLog.h"
#include "engine/ConfigFile.h"
#include "engine/DownloadContext.h"
#include "engine/DownloadMailbox.h"
#include "engine/SmtpServerAddress.h"
#include "engine/SmtpUpload.h"
#include "engine/Spool.h"
#include "engine/UploadContext.h"

namespace {

// Queue pairs still waiting for delivery: the message files of RCV, as an upload pass sees them.
int waitingPairs(const WorkFolder& folder) {
    int count = 0;
    // With an error code the iteration stops quietly, so a missing or unreadable RCV folder counts
    // as zero waiting pairs.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.folder(WorkFolder::Folder::Rcv), error)) {
        std::string name = entry.path().filename().string();
        // Hidden names are skipped, and the size test needs a stem before ".rcv": "a.rcv" counts,
        // ".a.rcv" does not.
        if (entry.is_regular_file(error) && name.size() > 4 && name[0] != '.' &&
            name.ends_with(".rcv")) {
            ++count;
        }
    }
    return count;
}

}  // namespace

int OnceRun::run(const WorkFolder& folder, GatewayWindow& window, const Clock& clock,
                 std::atomic<bool>& running, const VqTlsOptions& tls) {
    // The folder tree is created before the configuration is read, so even a run without
    // configuration leaves it in place.
    Spool(folder).createFolders();
    auto config = std::make_unique<ConfigRecord>();
    if (!loadConfig(folder, *config)) {
        window.showNotice("Unable to read the configuration file");
        return kNoConfiguration;
    }
    ActivityLog log(folder, clock, &window);
    ActiveConnection connection;

    // Set during the download pass and read after it, both for the finish text and for the exit
    // status.
    std::atomic<bool> downloadError = false;
    window.setStatusText(GatewayWindow::StatusLine::Pop3, "Start downloading");
    log.WritePop3Log("POP3", "", "", "Start downloading");
    DownloadContext download{*config, folder, running, downloadError, window, log, connection, tls};
    for (std::size_t slot = 0; slot < ConfigRecord::kSlots && running; ++slot) {
        if (!config->mailbox(slot).isActive()) continue;
        DownloadMailbox(download, static_cast<int>(slot));
    }
    const char* finished =
        downloadError ? "Finished downloading with error(s)" : "Finished downloading";
    window.setTooltip(finished);
    window.setStatusText(GatewayWindow::StatusLine::Pop3, finished);
    log.WritePop3Log("POP3", "", "", finished);

    if (running) {
        SmtpServerAddress address = SmtpServerAddress::parse(config->smtpServer.view());
        UploadContext upload{std::string(config->smtpServer.view()),
                             address.host,
                             address.port,
                             folder,
                             running,
                             window,
                             log,
                             connection};
        UploadSpool(upload);
    }
    // For example, a clean download that leaves two .rcv files behind still gives kIncomplete (1).
    return downloadError || waitingPairs(folder) > 0 ? kIncomplete : kDone;
}
