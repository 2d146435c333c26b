// FlowHarness: one gateway work folder wired to the real servers for a test: a configuration with
// one mailbox on the test Dovecot, a recording host, the activity log, and calls that run one
// download session and one upload pass the way run control does. Test thread only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/flow/ActiveConnection.h"
#include "engine/flow/DownloadContext.h"
#include "engine/flow/DownloadMailbox.h"
#include "engine/flow/SmtpUpload.h"
#include "engine/flow/UploadContext.h"
#include "engine/log/ActivityLog.h"
#include "engine/spool/Spool.h"
#include "engine/text/TextMode.h"
#include "platform/SystemClock.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/flow/FlowEnvironment.h"

class FlowHarness {
public:
    // `fileSystem` is the one the work folder's files go through (a test's faulty one, say).
    explicit FlowHarness(const std::string& popUser, std::string root = {},
                         std::shared_ptr<FileSystem> fileSystem = FileSystem::posix())
        : root_(root.empty() ? temp_.path() : std::move(root)),
          fileSystem_(std::move(fileSystem)),
          config_(std::make_unique<ConfigRecord>()),
          log_(folder(), clock_, &host_) {
        Spool(folder()).createFolders();
        MailboxEntry& m = mailbox();
        m.enabled = 1;
        m.server.assign("localhost:" + std::to_string(Servers().dovecot.Pop3Port()));
        m.mailbox.assign(popUser);
        m.password.assign("pw");
        m.recipient.assign("FALLBACK@LAN.EXAMPLE");
        tls_.caFile = Servers().authority.CaCertificate();
    }

    MailboxEntry& mailbox() { return config_->mailboxes[0]; }
    ConfigRecord& config() { return *config_; }
    VqTlsOptions& tls() { return tls_; }
    VqTimeLimits& timeLimits() { return timeLimits_; }
    // The mailbox's settings beside VLQRIN.CFG the sessions are given; the defaults at first.
    MailboxSettings& settings() { return settings_; }
    RecordingHost& host() { return host_; }
    WorkFolder folder() const { return WorkFolder(root_, fileSystem_); }
    const std::string& root() const { return root_; }
    std::atomic<int>& running() { return running_; }
    // The sign-in the sessions ask for tokens; none by default.
    void setLogin(MailboxLogin* login) { login_ = login; }
    // Whether the sessions may pipeline their POP3 commands (when the server offers it).
    bool pipelining = true;
    // Where the sessions record the road of each message; none by default.
    RoadRecorder* road = nullptr;
    // The activity log the sessions write: its two lists and the day's log files.
    const ActivityLog& log() const { return log_; }
    bool downloadError() const { return downloadError_; }
    int uploadErrors() const { return uploadErrors_; }

    // One session, with the error flag cleared before it as the POP3 worker clears it.
    void download() {
        downloadError_ = 0;
        DownloadContext context{*config_, folder(),    running_, downloadError_, host_,
                                log_,     connection_, tls_,     login_};
        context.pipelining = pipelining;
        context.timeLimits = timeLimits_;
        context.road = road;
        context.settings = settings_;
        DownloadMailbox(context, 0);
    }

    int upload(uint16_t port) { return upload("127.0.0.1", port); }
    int upload(const std::string& host, uint16_t port) {
        UploadContext context{host + ":" + std::to_string(port),
                              host,
                              port,
                              folder(),
                              running_,
                              uploadErrors_,
                              host_,
                              log_,
                              connection_};
        context.timeLimits = timeLimits_;
        context.road = road;
        return UploadSpool(context);
    }

    // The descriptions logged so far on one side, oldest first.
    std::vector<std::string> logged(GatewayHost::ActivityListId list) const {
        std::vector<std::string> out;
        for (const RecordingHost::Row& added : host_.rows()) {
            if (added.list == list) out.push_back(added.row.description);
        }
        return out;
    }
    std::vector<std::string> pop3Log() const { return logged(GatewayHost::ActivityListId::Pop3); }
    std::vector<std::string> smtpLog() const { return logged(GatewayHost::ActivityListId::Smtp); }
    bool pop3Logged(const std::string& text) const { return contains(pop3Log(), text); }
    bool smtpLogged(const std::string& text) const { return contains(smtpLog(), text); }

    // File names (without folder) of one spool folder ending in `suffix`, sorted.
    std::vector<std::string> files(WorkFolder::Folder which, const std::string& suffix) const;
    // A queue file's text as the gateway wrote it (newline translation undone).
    static std::string readQueueFile(const std::string& path) {
        return TextMode::decode(readBytes(path));
    }

private:
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines) {
            if (line == text) return true;
        }
        return false;
    }

    TempWorkFolder temp_;
    std::string root_;
    std::shared_ptr<FileSystem> fileSystem_;
    std::unique_ptr<ConfigRecord> config_;
    RecordingHost host_;
    SystemClock clock_;
    ActivityLog log_;
    ActiveConnection connection_;
    std::atomic<int> running_{1};
    std::atomic<int> downloadError_{0};
    std::atomic<int> uploadErrors_{0};
    VqTlsOptions tls_;
    VqTimeLimits timeLimits_;
    MailboxSettings settings_;
    MailboxLogin* login_ = nullptr;
};

// The message as the receiver sees it: every line end CR LF.
std::string WithCrLf(const std::string& lf);
// A small message with the given extra header lines (LF line ends).
std::string Message(const std::string& headers, const std::string& body = "Hello.\n");
