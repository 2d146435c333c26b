// flow_crash_helper: runs one download session or one upload pass in a process of its own, so
// that a test can kill it (SIGKILL) in the middle and check what a restart makes of the work
// folder.
//
//   flow_crash_helper download WORKDIR POP3PORT USER
//   flow_crash_helper upload WORKDIR SMTPPORT
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/ActiveConnection.h"
#include "engine/ActivityLog.h"
#include "engine/ConfigRecord.h"
#include "engine/DownloadContext.h"
#include "engine/DownloadMailbox.h"
#include "engine/SmtpUpload.h"
#include "engine/UploadContext.h"
#include "platform/SystemClock.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    WorkFolder folder(argv[2]);
    SystemClock clock;
    ActivityLog log(folder, clock);
    ActiveConnection connection;
    std::atomic<bool> running{true};
    std::atomic<bool> downloadError{false};
    GatewayWindow* window = nullptr;
    struct NullWindow final : GatewayWindow {
        void setStatusText(StatusLine, std::string_view) override {}
        void setTooltip(std::string_view) override {}
        void activityRowAdded(ActivityListId, const ActivityRow&, std::size_t) override {}
        void setButtonEnabled(Button, bool) override {}
        void setStartStopText(std::string_view) override {}
        bool askYesNo(std::string_view) override { return false; }
        void showNotice(std::string_view) override {}
        void setTimer(int, std::chrono::milliseconds) override {}
        void killTimer(int) override {}
        void postMessage(unsigned, std::uintptr_t, std::intptr_t) override {}
    } nullWindow;
    window = &nullWindow;

    if (mode == "download" && argc == 5) {
        auto config = std::make_unique<ConfigRecord>();
        MailboxEntry& m = config->mailboxes[0];
        m.enabled = 1;
        m.server.assign(std::string("127.0.0.1:") + argv[3]);
        m.mailbox.assign(argv[4]);
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        m.deleteAfterDownload = 1;
        DownloadContext context{*config, folder, running, downloadError, *window, log, connection};
        DownloadMailbox(context, 0);
        return downloadError ? 1 : 0;
    }
    if (mode == "upload") {
        const int port = std::atoi(argv[3]);
        UploadContext context{std::string("127.0.0.1:") + argv[3], "127.0.0.1", port, folder,
                              running, *window, log, connection};
        UploadSpool(context);
        return 0;
    }
    return 2;
}
