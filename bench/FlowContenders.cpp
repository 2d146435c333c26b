/*
 * Implements the benchmark's contenders as bodies for a child process: RunGateway drives the
 * engine's download and upload directly on one configured mailbox, while RunFetchmail and RunMpop
 * write a config file in the run's home, set the environment, send output to a log and exec the
 * installed program. RunGateway writes its download time to a file that GatewayDownloadSeconds
 * reads back in the parent, since the child's memory is gone once it exits.
 */
#include "bench/FlowContenders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/config/ConfigRecord.h"
#include "engine/flow/ActiveConnection.h"
#include "engine/flow/DownloadContext.h"
#include "engine/flow/DownloadMailbox.h"
#include "engine/flow/SmtpUpload.h"
#include "engine/flow/UploadContext.h"
#include "engine/log/ActivityDisplay.h"
#include "engine/log/ActivityLog.h"
#include "engine/spool/Spool.h"
#include "platform/SystemClock.h"
#include "testing/peers/PeerFiles.h"

namespace {

// What the gateway would show is not measured: nothing is shown.
class SilentDisplay final : public ActivityDisplay {
public:
    void setStatusText(StatusLine, std::string_view) override {}
    void setTooltip(std::string_view) override {}
    void activityRowAdded(ActivityListId, const ActivityRow&, std::size_t) override {}
};

// Sends the program's own output to a log file in `home`, for when it fails.
void OutputTo(const std::string& home, const char* name) {
    // stdout truncates the log and stderr appends to it, so both streams share one file.
    const std::string log = home + "/" + name + ".log";
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
}

}  // namespace

int RunGateway(const std::string& work, uint16_t popPort, const std::string& user,
               uint16_t smtpPort, bool keep, bool uploadWhileDownloading) {
    WorkFolder folder(work);
    Spool(folder).createFolders();
    auto config = std::make_unique<ConfigRecord>();
    // Only the first mailbox entry is filled; DownloadMailbox below is called with index 0.
    MailboxEntry& m = config->mailboxes[0];
    m.enabled = 1;
    m.server.assign("127.0.0.1:" + std::to_string(popPort));
    m.mailbox.assign(user);
    m.password.assign("pw");
    m.recipient.assign("DESK@LAN.EXAMPLE");
    // keep leaves messages on the server, which ScaleJob needs for its second check to find only
    // known ones.
    m.deleteAfterDownload = keep ? 0 : 1;
    SystemClock clock;
    SilentDisplay display;
    ActivityLog log(folder, clock, &display);
    ActiveConnection popConnection;
    ActiveConnection smtpConnection;
    // running stays 1 throughout: nothing here asks the flow to stop.
    std::atomic<int> running{1};
    std::atomic<int> downloadError{0};
    std::atomic<int> uploadErrors{0};
    DownloadContext download{*config, folder, running, downloadError, display, log, popConnection};
    UploadContext upload{"127.0.0.1:" + std::to_string(smtpPort),
                         "127.0.0.1",
                         smtpPort,
                         folder,
                         running,
                         uploadErrors,
                         display,
                         log,
                         smtpConnection};
    std::atomic<bool> downloading{true};
    std::thread uploads;
    // Concurrent passes only with an SMTP port and the option set; otherwise the thread is never
    // started and the join below is skipped.
    if (smtpPort != 0 && uploadWhileDownloading) {
        uploads = std::thread([&] {
            while (downloading) {
                // When a pass returns 0 the thread sleeps 10 ms so it does not spin; any other
                // result starts the next pass at once.
                if (UploadSpool(upload) == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        });
    }
    // Only the download is timed; the final upload pass below falls outside download-seconds.
    const auto start = std::chrono::steady_clock::now();
    DownloadMailbox(download, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Cleared before the join so the loop ends after its current pass.
    downloading = false;
    if (uploads.joinable()) uploads.join();
    PeerFiles::Write(work + "/download-seconds", std::to_string(seconds));
    // With an SMTP port, one last pass always follows the download, whether or not passes ran
    // during it.
    if (smtpPort != 0) UploadSpool(upload);
    // The exit status reflects only the download's error flag; upload errors are counted but not
    // returned.
    return downloadError ? 1 : 0;
}

double GatewayDownloadSeconds(const std::string& work) {
    // atof gives 0 for text that is not a number.
    return std::atof(PeerFiles::Read(work + "/download-seconds").c_str());
}

int RunFetchmail(const std::string& home, uint16_t popPort, const std::string& user,
                 uint16_t smtpPort, const std::string& preload) {
    const std::string rc = home + "/fetchmailrc";
    // The rc names the POP and SMTP ports on loopback and the password "pw" that FillMailbox gives
    // each user.
    PeerFiles::Write(rc, "poll 127.0.0.1 service " + std::to_string(popPort) +
                             " protocol pop3\n  user \"" + user +
                             "\" password \"pw\" is desk\n  smtphost 127.0.0.1/" +
                             std::to_string(smtpPort) + "\n  nokeep fetchall sslproto ''\n");
    // Kept private to the owner, as fetchmail requires of a file holding a password.
    chmod(rc.c_str(), 0600);
    // HOME and FETCHMAILHOME point at the run's home so fetchmail's files stay inside it.
    setenv("HOME", home.c_str(), 1);
    setenv("FETCHMAILHOME", home.c_str(), 1);
    if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
    OutputTo(home, "fetchmail");
    // -d0 makes one poll instead of a daemon loop, and -N keeps it in the foreground.
    execl("/usr/bin/fetchmail", "fetchmail", "-f", rc.c_str(), "-d0", "--nosyslog", "-N",
          "--idfile", (home + "/fetchids").c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 is the usual status for a program that cannot run.
    return 127;
}

int RunMpop(const std::string& home, uint16_t popPort, const std::string& user) {
    const std::string maildir = home + "/Maildir";
    // A Maildir needs tmp, new and cur; the empty suffix creates the Maildir itself first.
    for (const char* sub : {"", "/tmp", "/new", "/cur"}) mkdir((maildir + sub).c_str(), 0700);
    const std::string rc = home + "/mpoprc";
    PeerFiles::Write(rc, "account default\nhost 127.0.0.1\nport " + std::to_string(popPort) +
                             "\ntls off\nauth user\nuser " + user +
                             "\npassword pw\ndelivery maildir " + maildir +
                             "\nkeep off\npipelining auto\nuidls_file " + home + "/uidls\n");
    chmod(rc.c_str(), 0600);
    setenv("HOME", home.c_str(), 1);
    OutputTo(home, "mpop");
    execl("/usr/bin/mpop", "mpop", "-C", rc.c_str(), "-q", static_cast<char*>(nullptr));
    // Reached only when execl fails.
    return 127;
}
