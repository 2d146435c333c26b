// flow_crash_helper: runs one download session or one upload pass in a process of its own, so
// that a test can kill it (SIGKILL) in the middle and check what a restart makes of the work
// folder, or measure the memory a session needs.
//
//   flow_crash_helper download WORKDIR POP3PORT USER [keep|delete [STEP PATHPART N]]
//   flow_crash_helper upload WORKDIR SMTPPORT
//
// With FLOW_HELPER_PEAK_FILE set in the environment, the process writes its peak resident memory
// (VmHWM, in kB) into that file at the end: its own, whatever the process that started it held.
//
// With STEP (rename, create or unlink), PATHPART and N the download kills itself right after the
// Nth such file step on a path holding PATHPART (for a rename, its target) succeeded: a kill
// placed exactly between two steps of the session, as a random kill finds it only now and then.
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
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

namespace {

// The real file system, but the process dies right after the chosen step.
class KillingFileSystem final : public FileSystem {
public:
    KillingFileSystem(std::string step, std::string pathPart, int occurrence)
        : step_(std::move(step)), pathPart_(std::move(pathPart)), left_(occurrence) {}

    Status open(const std::string& path, OpenMode mode, mode_t permissions,
                std::unique_ptr<File>& file) override {
        Status status = real_->open(path, mode, permissions, file);
        const bool creates = mode == OpenMode::Truncate || mode == OpenMode::Append;
        if (status.ok() && creates) after("create", path);
        return status;
    }
    Status rename(const std::string& from, const std::string& to) override {
        Status status = real_->rename(from, to);
        if (status.ok()) after("rename", to);
        return status;
    }
    Status unlink(const std::string& path) override {
        Status status = real_->unlink(path);
        if (status.ok()) after("unlink", path);
        return status;
    }
    Status remove(const std::string& path) override { return real_->remove(path); }
    Status list(const std::string& folder, std::vector<std::string>& names) override {
        return real_->list(folder, names);
    }
    Status stat(const std::string& path, Links links, FileInfo& info) override {
        return real_->stat(path, links, info);
    }
    Status createFolder(const std::string& path, mode_t permissions) override {
        return real_->createFolder(path, permissions);
    }
    Status setPermissions(const std::string& path, mode_t permissions) override {
        return real_->setPermissions(path, permissions);
    }

private:
    void after(const char* step, const std::string& path) {
        if (step_ == step && path.find(pathPart_) != std::string::npos && --left_ == 0) {
            ::raise(SIGKILL);
        }
    }

    const std::shared_ptr<FileSystem> real_ = FileSystem::posix();
    const std::string step_;
    const std::string pathPart_;
    int left_;
};

// The peak resident memory of this process's own address space, as the kernel counts it.
void writePeakMemory() {
    const char* target = std::getenv("FLOW_HELPER_PEAK_FILE");
    if (target == nullptr) return;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) std::ofstream(target) << std::atol(line.c_str() + 6);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    std::shared_ptr<FileSystem> files = FileSystem::posix();
    if (argc == 9)
        files = std::make_shared<KillingFileSystem>(argv[6], argv[7], std::atoi(argv[8]));
    WorkFolder folder(argv[2], files);
    SystemClock clock;
    ActivityLog log(folder, clock);
    ActiveConnection connection;
    std::atomic<int> running{1};
    std::atomic<int> downloadError{0};
    std::atomic<int> uploadErrors{0};
    RecordingHost host;

    if (mode == "download" && (argc == 5 || argc == 6 || argc == 9)) {
        auto config = std::make_unique<ConfigRecord>();
        MailboxEntry& m = config->mailboxes[0];
        m.enabled = 1;
        m.server.assign(std::string("127.0.0.1:") + argv[3]);
        m.mailbox.assign(argv[4]);
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        m.deleteAfterDownload = argc == 5 || std::string(argv[5]) != "keep";
        DownloadContext context{*config, folder, running, downloadError, host, log, connection};
        DownloadMailbox(context, 0);
        writePeakMemory();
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
        writePeakMemory();
        return 0;
    }
    return 2;
}
