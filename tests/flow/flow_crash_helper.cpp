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

#include "engine/config/ConfigRecord.h"
#include "engine/flow/ActiveConnection.h"
#include "engine/flow/DownloadContext.h"
#include "engine/flow/DownloadMailbox.h"
#include "engine/flow/SmtpUpload.h"
#include "engine/flow/UploadContext.h"
#include "engine/log/ActivityLog.h"
#include "platform/SystemClock.h"
#include "testing/doubles/RecordingHost.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    WorkFolder folder(argv[2]);
    SystemClock clock;
    ActivityLog log(folder, clock);
    ActiveConnection connection;
    std::atomic<int> running{1};
    std::atomic<int> downloadError{0};
    std::atomic<int> uploadErrors{0};
    RecordingHost host;

    if (mode == "download" && argc == 5) {
        auto config = std::make_unique<ConfigRecord>();
        MailboxEntry& m = config->mailboxes[0];
        m.enabled = 1;
        m.server.assign(std::string("127.0.0.1:") + argv[3]);
        m.mailbox.assign(argv[4]);
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        m.deleteAfterDownload = 1;
        DownloadContext context{*config, folder, running, downloadError, host, log, connection};
        DownloadMailbox(context, 0);
        return downloadError ? 1 : 0;
    }
    if (mode == "upload") {
        const int port = std::atoi(argv[3]);
        UploadContext context{std::string("127.0.0.1:") + argv[3],
                              "127.0.0.1",
                              port,
                              folder,
                              running,
                              uploadErrors,
                              host,
                              log,
                              connection};
        UploadSpool(context);
        return 0;
    }
    return 2;
}
