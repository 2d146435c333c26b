// Power cuts during a download session and during an upload pass: the run is cut before each of
// its file steps in turn, the work folder is put in the states such a cut can leave on ext4
// (CrashFileSystem), and the machine starts again: the mailbox's next session and an upload pass
// run on what is left. Then a message the server deleted at QUIT reaches the receiver whole,
// nothing damaged or empty is delivered, the mailbox is not stopped by what the cut left, and
// nothing is left behind. The servers are doubles that answer whatever the client sends, as what
// it sends depends on what the cut left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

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
#include "testing/doubles/CrashFileSystem.h"
#include "testing/doubles/MailPeerDoubles.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/folders/TempWorkFolder.h"

namespace {

// The states tried at each cut: all of them when there are no more, else a sample.
constexpr std::size_t kStatesPerCut = 24;

std::vector<std::string> Mailbox() {
    std::vector<std::string> messages;
    for (int i = 1; i <= 2; ++i) {
        std::string body;
        for (int line = 0; line < 3 * i; ++line) body += "Line " + std::to_string(line) + "\r\n";
        messages.push_back(
            "From: carol@else.example\r\nTo: desk@office.example\r\nMessage-ID: <cut" +
            std::to_string(i) + "@else.example>\r\nSubject: " + std::to_string(i) + "\r\n\r\n" +
            body);
    }
    return messages;
}

// One run of the gateway on a work folder whose file system a power cut can hit, and what its
// sessions need. Test thread only.
class Gateway {
public:
    explicit Gateway(std::string root)
        : root_(std::move(root)),
          files_(std::make_shared<CrashFileSystem>(root_)),
          config_(std::make_unique<ConfigRecord>()),
          log_(folder(), clock_, &host_) {
        Spool(folder()).createFolders();
        files_->settle();
        MailboxEntry& m = config_->mailboxes[0];
        m.enabled = 1;
        m.mailbox.assign("desk");
        m.password.assign("pw");
        m.recipient.assign("DESK@LAN.EXAMPLE");
        m.deleteAfterDownload = 1;
    }

    CrashFileSystem& files() { return *files_; }
    WorkFolder folder() const { return WorkFolder(root_, files_); }

    // The machine starts again after a cut that left `state`: the same disk, a new process. The
    // disk is put in `next` (an empty folder), so that nothing this process remembers of its
    // work folder's path (the pairs an upload pass was told to skip) carries over.
    std::unique_ptr<Gateway> startAgain(const CrashFileSystem::CrashState& state,
                                        const std::string& next) {
        files_->writeState(state, next);
        return std::make_unique<Gateway>(next);
    }

    // One session; its log lines on the POP3 side.
    std::vector<std::string> download(std::uint16_t port) {
        config_->mailboxes[0].server.assign("127.0.0.1:" + std::to_string(port));
        const std::size_t before = host_.rows().size();
        downloadError_ = 0;
        DownloadContext context{*config_, folder(),    running_, downloadError_, host_,
                                log_,     connection_, tls_,     nullptr};
        DownloadMailbox(context, 0);
        std::vector<std::string> lines;
        for (std::size_t i = before; i < host_.rows().size(); ++i) {
            if (host_.rows()[i].list == GatewayHost::ActivityListId::Pop3)
                lines.push_back(host_.rows()[i].row.description);
        }
        return lines;
    }
    bool downloadFailed() const { return downloadError_ != 0; }

    void upload(std::uint16_t port) {
        UploadContext context{"127.0.0.1:" + std::to_string(port),
                              "127.0.0.1",
                              port,
                              folder(),
                              running_,
                              uploadErrors_,
                              host_,
                              log_,
                              connection_};
        UploadSpool(context);
    }

    // What is still in RCV.
    std::vector<std::string> waiting() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/RCV"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names in the spool's folders and the work folder that are no complete pair: what a
    // session or a recovery should have removed.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const char* sub : {"RCV", "XMT", "FAILED", "UIDL", ""}) {
            const std::filesystem::path where = std::filesystem::path(root_) / sub;
            for (const auto& entry : std::filesystem::directory_iterator(where)) {
                if (!entry.is_regular_file()) continue;
                const std::string name = entry.path().filename().string();
                const std::string ext = entry.path().extension().string();
                const std::filesystem::path partner =
                    entry.path().parent_path() /
                    (entry.path().stem().string() + (ext == ".rcv" ? ".rcp" : ".rcv"));
                const bool pair =
                    (ext == ".rcv" || ext == ".rcp") && std::filesystem::exists(partner);
                const bool kept = ext == ".uid" || ext == ".msd" || ext == ".cnt" ||
                                  ext == ".log" || ext == ".jsn" || ext == ".JSN";
                if (!pair && !kept) out.push_back(std::string(sub) + "/" + name);
            }
        }
        return out;
    }

private:
    const std::string root_;
    std::shared_ptr<CrashFileSystem> files_;
    std::unique_ptr<ConfigRecord> config_;
    RecordingHost host_;
    SystemClock clock_;
    ActivityLog log_;
    ActiveConnection connection_;
    std::atomic<int> running_{1};
    std::atomic<int> downloadError_{0};
    std::atomic<int> uploadErrors_{0};
    VqTlsOptions tls_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

// What is cut: the download session of Mailbox() into an empty spool, or the upload pass of its
// pairs.
enum class Run { Download, Upload };

// Prepares `gateway` for `run` and runs it; the power goes at the cut set on its file system.
std::vector<std::string> Start(Run run, Gateway& gateway, PopMailboxDouble& server,
                               SmtpReceiverDouble& receiver, std::size_t cut) {
    if (run == Run::Upload) {
        gateway.download(server.port());
        EXPECT_TRUE(server.messages().empty());
        gateway.files().settle();
    }
    gateway.files().cutPowerAfter(cut);
    if (run == Run::Download) return gateway.download(server.port());
    gateway.upload(receiver.port());
    return {};
}

// The steps of `run` when no cut comes.
std::vector<std::string> StepsOf(Run run) {
    PopMailboxDouble server(Mailbox());
    SmtpReceiverDouble receiver;
    TempWorkFolder work;
    Gateway gateway(work.path());
    Start(run, gateway, server, receiver, SIZE_MAX);
    return gateway.files().steps();
}

// The next start after the cut: the mailbox's next session, then an upload pass; the POP3 side's
// lines of the session.
struct NextStart {
    std::vector<std::string> session;
    bool sessionFailed = false;
    std::vector<std::string> delivered;  // by the cut run and the next start
    std::vector<std::string> waiting;    // in RCV at the end
    std::vector<std::string> leftovers;
};

// Cuts `run` before each of the steps from `first` to `last`, restarts in each state the cut can
// leave (or a sample of them), runs the next start and hands what it did to `check`, which tells
// what went wrong, if anything. Stops at the first state that went wrong.
template <typename Check>
void CutAndRestart(Run run, std::size_t first, std::size_t last, Check check) {
    const std::uint32_t seed =
        static_cast<std::uint32_t>(testing::UnitTest::GetInstance()->random_seed());
    SCOPED_TRACE("seed " + std::to_string(seed) + " (--gtest_random_seed replays it)");
    for (std::size_t cut = first; cut <= last; ++cut) {
        PopMailboxDouble cutServer(Mailbox());
        SmtpReceiverDouble cutReceiver;
        TempWorkFolder work;
        Gateway cutGateway(work.path());
        const std::vector<std::string> cutRun = Start(run, cutGateway, cutServer, cutReceiver, cut);
        const std::vector<std::string> steps = cutGateway.files().steps();
        ASSERT_GT(steps.size(), cut) << Joined(steps);
        const std::vector<std::string> onServer = cutServer.messages();
        for (const CrashFileSystem::CrashState& state : cutGateway.files().crashStates(
                 kStatesPerCut, seed + static_cast<std::uint32_t>(cut))) {
            PopMailboxDouble server(cutServer.held());
            SmtpReceiverDouble receiver;
            TempWorkFolder afterCut;
            std::unique_ptr<Gateway> gateway = cutGateway.startAgain(state, afterCut.path());

            NextStart next;
            next.session = gateway->download(server.port());
            next.sessionFailed = gateway->downloadFailed();
            gateway->upload(receiver.port());
            next.delivered = cutReceiver.received();
            for (const std::string& text : receiver.received()) next.delivered.push_back(text);
            next.waiting = gateway->waiting();
            next.leftovers = gateway->leftovers();

            const std::string wrong = check(onServer, server.messages(), next);
            EXPECT_EQ(wrong, "") << "cut before step " << cut << " (" << steps[cut] << "), "
                                 << state.description << "\nthe cut run:\n"
                                 << Joined(cutRun) << "the next session:\n"
                                 << Joined(next.session);
            if (!wrong.empty()) return;  // one state's story is enough to read
        }
    }
}

// What went wrong with the mail after a cut and the next start, or "".
std::string MailFaults(const std::vector<std::string>& onServerAfterCut,
                       const std::vector<std::string>& onServerAtEnd, const NextStart& next) {
    const std::vector<std::string> mail = Mailbox();
    std::string wrong;
    for (const std::string& text : next.delivered) {
        if (std::find(mail.begin(), mail.end(), text) == mail.end())
            wrong += "delivered " + std::to_string(text.size()) +
                     " bytes that are no message: " + testing::PrintToString(text) + "\n";
    }
    for (std::size_t i = 0; i < mail.size(); ++i) {
        if (std::find(next.delivered.begin(), next.delivered.end(), mail[i]) !=
            next.delivered.end())
            continue;
        const bool deletedAtQuit = std::find(onServerAfterCut.begin(), onServerAfterCut.end(),
                                             mail[i]) == onServerAfterCut.end();
        wrong += "message " + std::to_string(i + 1) + " was never delivered" +
                 (deletedAtQuit ? ", and the cut session's QUIT deleted it\n" : "\n");
    }
    if (!onServerAtEnd.empty()) wrong += "the next session left messages on the server\n";
    return wrong;
}

// What the cut left that the next start did not put right, or "": a mailbox stopped, a file that
// is no complete pair, a pair that stays in RCV undelivered.
std::string SpoolFaults(const std::vector<std::string>&, const std::vector<std::string>&,
                        const NextStart& next) {
    std::string wrong;
    if (next.sessionFailed) wrong += "the next session failed\n";
    if (!next.waiting.empty()) wrong += "left in RCV: " + Joined(next.waiting);
    if (!next.leftovers.empty()) wrong += "left over: " + Joined(next.leftovers);
    return wrong;
}

// Where the download session syncs RCV before its QUIT.
std::size_t SessionSync() {
    const std::vector<std::string> steps = StepsOf(Run::Download);
    const auto sync = std::find(steps.begin(), steps.end(), "sync file system RCV");
    EXPECT_NE(sync, steps.end()) << Joined(steps);
    return static_cast<std::size_t>(sync - steps.begin());
}

TEST(PowerCut, ADownloadCutAfterItsSyncLosesNothingAndDeliversNothingDamaged) {
    CutAndRestart(Run::Download, SessionSync() + 1, StepsOf(Run::Download).size() - 1, MailFaults);
}

TEST(PowerCut, ADownloadCutAfterItsSyncLeavesNothingBehindAndStopsNoMailbox) {
    CutAndRestart(Run::Download, SessionSync() + 1, StepsOf(Run::Download).size() - 1, SpoolFaults);
}

TEST(PowerCut, ADownloadCutBeforeItsSyncLosesNothingAndDeliversNothingDamaged) {
    CutAndRestart(Run::Download, 0, SessionSync(), MailFaults);
}

TEST(PowerCut, ADownloadCutBeforeItsSyncLeavesNothingBehindAndStopsNoMailbox) {
    CutAndRestart(Run::Download, 0, SessionSync(), SpoolFaults);
}

TEST(PowerCut, AnUploadCutAtAnyStepLosesNothingAndDeliversNothingDamaged) {
    CutAndRestart(Run::Upload, 0, StepsOf(Run::Upload).size() - 1, MailFaults);
}

TEST(PowerCut, AnUploadCutAtAnyStepLeavesNothingBehind) {
    CutAndRestart(Run::Upload, 0, StepsOf(Run::Upload).size() - 1, SpoolFaults);
}

}  // namespace
