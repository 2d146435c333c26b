/*
 * Carries one power cut from start to verdict on the shared bench. OneCut places the planned mail
 * in a fresh mailbox and reads back its unique ids, imports a gateway configuration onto the inner
 * disk, and for requeue cuts fills FAILED first. It then runs the gateway, or the requeue tool,
 * with the cut point in its environment until it stops itself. At that stop it copies the disk as
 * the cut leaves it and kills the child, mounts the copy, and records what the disk held. It then
 * reruns the gateway until RCV empties and hands everything gathered in seen_ to judgeCut.
 */
#include "tests/powercut/CutRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "testing/peers/PeerFiles.h"
#include "tests/powercut/ChildRun.h"
#include "tests/powercut/CutMail.h"
#include "tests/powercut/Pop3Peek.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "pw";
constexpr const char* kOfficeRecipient = "OFFICE@LAN.EXAMPLE";
// The spool folders that readDiskAtCut and spoolFiles walk; a folder missing from the disk is
// skipped, because the error_code overload of directory_iterator yields no entries instead of
// throwing.
constexpr const char* kSpoolFolders[] = {"RCV", "XMT", "FAILED"};
// Runs of the gateway after the cut before RCV must be empty.
constexpr int kRecoveryRounds = 3;
// Roughly how much of a RETR the gateway writes to the spool at a time.
constexpr std::size_t kRetrPieceEstimate = 16 * 1024;
// Upper bound on how long waitStopOrEnd waits for the gateway to stop at its point or to end.
constexpr auto kRunLimit = std::chrono::seconds(180);

// Which time of its point the cut falls at.
int pointTime(const CutPlan& plan, const std::vector<std::string>& mail) {
    // Returns a 1-based occurrence of the point; for AnyMessage with seed 10 and 3 messages this
    // is 1 + 10 % 3 = 2, so the cut falls the second time the point is met.
    switch (plan.row->time) {
        case CutTime::First:
            return 1;
        case CutTime::AnyMessage:
            return 1 + static_cast<int>(plan.seed % mail.size());
        case CutTime::AnyPiece: {
            std::size_t bytes = 0;
            for (const std::string& message : mail) bytes += message.size();
            // Estimates the pieces as total bytes / 16 KiB, at least 1: 40000 bytes give 2 pieces,
            // so seed 7 yields 1 + 7 % 2 = 2.
            return 1 + static_cast<int>(plan.seed %
                                        std::max<std::size_t>(1, bytes / kRetrPieceEstimate));
        }
    }
    // Reached only for a time value outside the three cases; falls back to the first occurrence.
    return 1;
}

// What the disk holds is on the device: the harness's own writes (the configuration) must be
// there before the gateway starts, or a cut would take them away as well.
bool syncDisk(const std::string& folder) {
    // The directory is opened only to get a descriptor for syncfs, which flushes the whole
    // filesystem holding it; a failed open or sync returns false.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

// Splits on LF and strips one trailing CR, so CR LF and LF files give the same lines; a last line
// without a terminator is kept, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

class OneCut {
public:
    OneCut(CutBench& bench, const CutPlan& plan, const CutOptions& options)
        : bench_(bench), plan_(plan), options_(options) {
        // Process-wide counter, so each OneCut gets a new mailbox user (cut1, cut2, ...) and no
        // earlier cut's mail sits in this cut's mailbox.
        static int users = 0;
        user_ = "cut" + std::to_string(++users);
        requeue_ = plan.row->phase == CutPhase::Requeue;
        seen_.deleteMode = plan.deleteMode;
        seen_.phase = plan.row->phase;
        // Requeue cuts address the recipient the refusing receiver turns away, so the first run
        // files the mail under FAILED.
        seen_.recipient = requeue_ ? kRefusedRecipient : kOfficeRecipient;
    }

    CutResult run() {
        if (!placeMail()) return failed("the mail was not placed on the server: " + error_);
        if (!bench_.disk.makeInner()) return failed(bench_.disk.error());
        const std::string work = bench_.disk.innerMount() + "/work";
        fs::create_directories(work);
        // Both receivers are cleared first, so what they report afterwards belongs to this cut
        // alone.
        bench_.accepting.Clear();
        bench_.refusing.Clear();
        if (!importConfiguration(work, requeue_ ? bench_.refusing : bench_.accepting)) {
            return failed("the configuration was not taken: " + error_);
        }
        if (requeue_ && !fillFailed(work)) return failed(error_);
        // False means either that no cut happened (reached stays false, with no benchError) or
        // that failed() already recorded a harness error; either way the inner disk is dropped and
        // its result ignored.
        if (!cutDuringRun(work)) {
            (void)bench_.disk.dropInner();
            return result_;
        }
        if (!bench_.disk.dropInner()) return failed(bench_.disk.error());
        // From here on only the cut image is examined: every later run and read works on the
        // mounted copy, not on the inner disk.
        if (!bench_.disk.mountCopy(image())) return failed(bench_.disk.error());
        const std::string after = bench_.disk.copyMount() + "/work";
        readDiskAtCut(after);
        recover(after);
        seen_.received = bench_.accepting.Messages();
        seen_.spoolAtEnd = spoolFiles(after);
        std::string peekError;
        const auto left = peekUidls(bench_.dovecot.Pop3Port(), user_, kPassword, peekError);
        // The copy is unmounted and the image removed before either error is reported, so a failed
        // peek does not leave them behind.
        const bool released = bench_.disk.unmountCopy();
        fs::remove(image());
        if (!left) return failed(peekError);
        if (!released) return failed(bench_.disk.error());
        seen_.uidsLeftOnServer = *left;
        result_.verdict = judgeCut(seen_);
        return result_;
    }

private:
    // The harness failed: the disks go, so that the next cut starts afresh.
    CutResult failed(const std::string& why) {
        // An empty reason is replaced, so the result still counts as a harness error for callers
        // that test benchError for emptiness.
        result_.benchError = why.empty() ? "failed" : why;
        (void)bench_.disk.unmountCopy();
        (void)bench_.disk.dropInner();
        return result_;
    }

    bool placeMail() {
        seen_.sent =
            makeCutMail(plan_.seed, std::to_string(plan_.number) + "-" + user_, plan_.messages);
        if (!bench_.dovecot.AddUser(user_, kPassword)) return false;
        for (const std::string& message : seen_.sent) {
            if (!bench_.dovecot.PlaceMessage(user_, message)) return false;
        }
        const auto uids = peekUidls(bench_.dovecot.Pop3Port(), user_, kPassword, error_);
        // The listing must hold exactly one id per message placed; no answer, or any other count,
        // fails the placement.
        if (!uids || uids->size() != seen_.sent.size()) return false;
        seen_.uids = *uids;
        return true;
    }

    bool importConfiguration(const std::string& work, const SmtpRecorderServer& smtp) {
        // The TOML is built by hand: the SMTP port is the chosen receiver's, the mailbox is this
        // cut's user, and delete_after_download follows the plan's mode.
        const std::string toml =
            "[connection]\ntype = \"lan\"\nsmtp_server = \"127.0.0.1:" +
            std::to_string(smtp.Port()) +
            "\"\n[[mailboxes]]\nserver = \"127.0.0.1:" + std::to_string(bench_.dovecot.Pop3Port()) +
            "\"\nmailbox = \"" + user_ + "\"\npassword = \"" + kPassword +
            "\"\ndelete_after_download = " + (plan_.deleteMode ? "true" : "false") +
            "\nrecipient = \"" + seen_.recipient +
            "\"\ndistribution_mode = \"Default\"\nmax_size = 0\n";
        const std::string file = bench_.scratch + "/office.toml";
        if (!PeerFiles::Write(file, toml)) {
            error_ = "cannot write " + file;
            return false;
        }
        std::string output;
        const ChildState state =
            ChildRun::run({bench_.configTool, "--workdir", work, "import", file}, {},
                          bench_.scratch + "/config.out", output);
        error_ = output;
        // error_ holds the tool's output either way, so a failure reports what the tool printed;
        // success also needs the disk synced.
        return state.how == ChildState::How::Exited && state.exitStatus == 0 && syncDisk(work);
    }

    // Requeue cuts start from mail that the office server refused: a first run files it under
    // FAILED, then the office server is the accepting one.
    bool fillFailed(const std::string& work) {
        std::string output;
        const ChildState state = ChildRun::run({bench_.daemon, "--once", "--workdir", work}, {},
                                               bench_.scratch + "/once.out", output);
        // Only a normal exit with status 4 counts as the expected run; any other ending is a
        // harness failure.
        if (state.how != ChildState::How::Exited || state.exitStatus != 4) {
            error_ = "the run meant to fill FAILED ended otherwise:\n" + output;
            return false;
        }
        // The filled FAILED spool is synced before the configuration is re-imported, so that the
        // requeue sends to the accepting receiver.
        return syncDisk(work) && importConfiguration(work, bench_.accepting);
    }

    // The disk as the cut left it.
    std::string image() const { return bench_.scratch + "/cut.img"; }

    std::vector<std::string> programAt(const std::string& work) const {
        // Requeue cuts interrupt the requeue tool rather than the daemon.
        if (requeue_) return {bench_.configTool, "--workdir", work, "requeue", "--all"};
        return {bench_.daemon, "--once", "--workdir", work};
    }

    // Runs the program up to the point and cuts the power there. False when there was no cut.
    bool cutDuringRun(const std::string& work) {
        std::vector<EnvironmentEntry> environment;
        const CutPointRow& row = *plan_.row;
        // An empty point means no stop: the run goes to its end and the cut follows it; otherwise
        // the point and its occurrence, such as retr#3, go into the environment.
        if (!row.point.empty()) {
            result_.cutAt =
                std::string(row.point) + "#" + std::to_string(pointTime(plan_, seen_.sent));
            environment.push_back("VELQUORIN_CUT_AT=" + result_.cutAt);
        }
        // The options' entries follow the cut point; the negative controls use them to keep syncs
        // from the disk.
        environment.insert(environment.end(), options_.environment.begin(),
                           options_.environment.end());
        ChildRun child;
        if (!child.start(programAt(work), environment, bench_.scratch + "/cut-run.out")) {
            failed("cannot start the gateway");
            return false;
        }
        // The wall-clock time at which the wait ended is kept for the checks.
        const ChildState state = child.waitStopOrEnd(kRunLimit);
        seen_.stopped = std::chrono::system_clock::now();
        const bool stopped = state.how == ChildState::How::Stopped;
        if (!row.point.empty() && !stopped) {
            if (state.how != ChildState::How::Exited) {
                failed("the gateway neither stopped nor ended");
            }
            // With a point set but no stop, a normal exit means the point came fewer times than
            // asked, so the cut counts as unreached; any other ending is a harness failure.
            return false;  // the point was not reached this many times
        }
        if (row.point.empty()) {
            if (state.how != ChildState::How::Exited) {
                failed("the gateway's run did not end");
                return false;
            }
            // The run the cut follows must have succeeded as well.
            seen_.runs.push_back({"velquorind --once (before the cut)", state.exitStatus,
                                  PeerFiles::Read(bench_.scratch + "/cut-run.out")});
        }
        // The copy is taken after the row's delay and before the child is killed, and the
        // receiver's count is read at the same moment, so both describe the disk at the cut.
        std::this_thread::sleep_for(std::chrono::milliseconds(row.delayMs));
        const bool copied = bench_.disk.copyAsCut(image());
        seen_.receivedAtCut = bench_.accepting.Messages();
        child.kill();
        if (!copied) {
            failed(bench_.disk.error());
            return false;
        }
        result_.reached = true;
        return true;
    }

    void readDiskAtCut(const std::string& work) {
        // Reads the remembered ids and the .rcv files of every spool folder as the copy holds
        // them, before any recovery run changes it.
        seen_.rememberedAtCut = lines(PeerFiles::Read(work + "/UIDL/" + user_ + ".uid"));
        for (const char* folder : kSpoolFolders) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(work + "/" + folder, ec)) {
                if (entry.path().extension() == ".rcv") {
                    seen_.spooledAtCut.push_back(PeerFiles::Read(entry.path().string()));
                }
            }
        }
    }

    void recover(const std::string& work) {
        // Each recovery run is recorded with its output; exitStatus is set only for a normal exit.
        const auto run = [&](const std::vector<std::string>& argv, const std::string& what) {
            RecoveryRun done;
            done.what = what;
            const ChildState state =
                ChildRun::run(argv, {}, bench_.scratch + "/recovery.out", done.output);
            if (state.how == ChildState::How::Exited) done.exitStatus = state.exitStatus;
            seen_.runs.push_back(std::move(done));
        };
        // Whoever sent failed mail again when the power went does it once more.
        if (requeue_) {
            run({bench_.configTool, "--workdir", work, "requeue", "--all"},
                "velquorin-config requeue --all");
        }
        // At most three daemon runs, stopping after the first one that leaves no file in RCV;
        // whatever is still there after the third goes to the checks.
        for (int round = 1; round <= kRecoveryRounds; ++round) {
            run({bench_.daemon, "--once", "--workdir", work},
                "velquorind --once (run " + std::to_string(round) + " after the cut)");
            bool empty = true;
            for (const SpoolFile& file : spoolFiles(work)) empty = empty && file.folder != "RCV";
            if (empty) break;
        }
    }

    static std::vector<SpoolFile> spoolFiles(const std::string& work) {
        std::vector<SpoolFile> files;
        for (const char* folder : kSpoolFolders) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(work + "/" + folder, ec)) {
                // Entries that are not regular files are listed with size 0.
                files.push_back({folder, entry.path().filename().string(),
                                 entry.is_regular_file() ? entry.file_size() : 0});
            }
        }
        return files;
    }

    CutBench& bench_;
    const CutPlan& plan_;
    const CutOptions& options_;
    std::string user_;
    bool requeue_ = false;
    std::string error_;
    CutObservation seen_;
    CutResult result_;
};

}  // namespace

CutResult runCut(CutBench& bench, const CutPlan& plan, const CutOptions& options) {
    return OneCut(bench, plan, options).run();
}
