/*
 * Drives one sandbox session from a single thread. It prepares and locks the sandbox folder, loads
 * the samples, starts the mail servers, writes the gateway configuration with the servers' ports,
 * then launches the gateway and polls every 100 ms. Each poll reads whatever the gateway has
 * appended to its output file since the last read, echoes and tallies the complete lines, and
 * prints a summary once, after the first download pass and its upload have settled. Signals only
 * set a flag; the loop notices it, and stop() shuts down the gateway first and the servers after.
 * Every failure from the servers' start onward also goes through stop().
 */
#include "sandbox/SandboxRun.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/files/WorkFolder.h"
#include "sandbox/SandboxConfig.h"
#include "sandbox/SandboxSamples.h"
#include "sandbox/SupervisorProcess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kMarker = ".velquorin-sandbox";
// Dovecot's socket paths (below pop3/run) must stay within 107 characters.
constexpr std::size_t kLongestServerFolder = 60;
// How long the summary waits for the first upload pass to empty RCV.
constexpr auto kUploadWait = std::chrono::seconds(45);
// The gateway's Stop waits up to 60 s for a transfer in hand.
constexpr auto kGatewayStopWait = std::chrono::seconds(75);

// Written only by the signal handler and read by the poll loop in run(). A volatile sig_atomic_t
// is the type a handler may set.
volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// Counts the files ending in .rcv. A missing folder gives 0, because the error_code overload
// yields an end iterator instead of throwing.
int CountMessages(const std::string& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".rcv") ++count;
    }
    return count;
}

// Whether the unprivileged "mail" user the servers' mail processes run as can reach `folder`.
bool MailUserCanReach(const fs::path& folder) {
    // A run that is not root is taken as reachable without looking. Otherwise every ancestor that
    // can be stat'ed must have the others-execute bit; one that lacks it makes the answer false,
    // and paths that cannot be stat'ed are passed over.
    if (geteuid() != 0) return true;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (stat(at.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) return false;
        // The parent_path of the root is the root itself, so without this break the loop would
        // never end.
        if (at == at.root_path()) break;
    }
    return true;
}

// Reads header lines up to the first empty one. For example, "subject:  Hi there \r" gives "Hi
// there". The match ignores case, needs at least one character after the colon, and takes only the
// first physical line of the field. The result is empty when there is no such line.
std::string SubjectOf(const std::string& data) {
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find('\n', at);
        // When no newline is left, the rest of the data is the line.
        const std::string line = data.substr(at, end == std::string::npos ? end : end - at);
        if (line.empty() || line == "\r") break;
        if (line.size() > 8 && strncasecmp(line.c_str(), "Subject:", 8) == 0) {
            std::string subject = line.substr(8);
            while (!subject.empty() && (subject.back() == '\r' || subject.back() == ' ')) {
                subject.pop_back();
            }
            return subject.substr(subject.find_first_not_of(' ') == std::string::npos
                                      ? subject.size()
                                      : subject.find_first_not_of(' '));
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

}  // namespace

SandboxRun::~SandboxRun() {
    if (markerFd_ >= 0) close(markerFd_);
}

bool SandboxRun::prepareFolder() {
    const fs::path folder = fs::absolute(options_.folder).lexically_normal();
    const fs::path marker = folder / kMarker;
    std::error_code ec;
    // An absent folder, an empty folder or one holding the marker may be used; any other folder is
    // left alone.
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec) && !fs::exists(marker, ec)) {
        std::cerr << "velquorin-sandbox: " << folder.string()
                  << " is not empty and not an earlier sandbox; not touching it\n";
        return false;
    }
    fs::create_directories(folder, ec);
    // Others may traverse the folder afterwards, which is what MailUserCanReach checks for when
    // the servers live below it.
    chmod(folder.c_str(), 0755);
    // The marker is held locked while the sandbox runs, so a second start on the same folder
    // cannot clear it under the first one's servers.
    markerFd_ = open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (markerFd_ < 0) {
        std::cerr << "velquorin-sandbox: cannot make " << marker.string() << "\n";
        return false;
    }
    // The lock is non-blocking, so a second start fails at once instead of waiting; the lock lasts
    // until the destructor closes markerFd_. O_CLOEXEC keeps the started servers and gateway from
    // inheriting the descriptor, and with it the lock.
    if (flock(markerFd_, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "velquorin-sandbox: another sandbox is running in " << folder.string()
                  << "; stop it first (Ctrl-C in its terminal)\n";
        return false;
    }
    static constexpr char kNote[] = "Made by velquorin-sandbox; emptied at its next start.\n";
    // The marker's old text is cut away, so the file holds just this note.
    if (ftruncate(markerFd_, 0) != 0 || write(markerFd_, kNote, sizeof kNote - 1) < 0) {
        std::cerr << "velquorin-sandbox: cannot write " << marker.string() << "\n";
        return false;
    }
    // Everything but the marker is removed, and removal errors are ignored. Because ec is reused
    // and cleared by each later successful call, only the creation of the work folder is really
    // checked.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path() != marker) fs::remove_all(entry.path(), ec);
    }
    // From here on the folder is absolute, so the length check in serverFolder and every printed
    // path use the normalized form.
    options_.folder = folder.string();
    workFolder_ = (folder / "work").string();
    outputFile_ = (folder / "velquorind.out").string();
    fs::create_directories(workFolder_, ec);
    if (ec) {
        std::cerr << "velquorin-sandbox: cannot make " << workFolder_ << ": " << ec.message()
                  << "\n";
        return false;
    }
    return true;
}

std::string SandboxRun::serverFolder() {
    const std::string inside = options_.folder + "/servers";
    // For example, /home/u/sb gives /home/u/sb/servers, 18 characters, which stays inside. A
    // result over 60 characters, or a root run with an ancestor others cannot traverse, moves the
    // servers to a PeerFolder instead.
    if (inside.size() <= kLongestServerFolder && MailUserCanReach(options_.folder)) {
        std::error_code ec;
        fs::create_directories(inside, ec);
        chmod(inside.c_str(), 0755);
        return inside;
    }
    // The PeerFolder is held until stop(), which copies the received mail out before releasing it.
    shortFolder_ = std::make_unique<PeerFolder>();
    std::cout << "The sandbox folder is too long a path for Dovecot or not reachable by the user "
                 "'mail';\nthe servers keep their files in "
              << shortFolder_->Path() << " (removed at the end; received mail is copied to "
              << options_.folder << "/received).\n";
    return shortFolder_->Path();
}

bool SandboxRun::startGateway() {
    if (!gateway_.Start({options_.daemon, "--workdir", workFolder_}, outputFile_)) {
        std::cerr << "velquorin-sandbox: cannot start " << options_.daemon << "\n";
        return false;
    }
    // This starts firstCycleDone's quiet-period clock at the launch rather than at the default
    // epoch.
    lastOutput_ = Clock::now();
    return true;
}

bool SandboxRun::followOutput() {
    // The file is reopened at each poll. A missing file, or one with no new bytes, reads as empty
    // and returns false.
    std::ifstream in(outputFile_, std::ios::binary);
    in.seekg(outputOffset_);
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (fresh.empty()) return false;
    outputOffset_ += static_cast<long>(fresh.size());
    // A trailing line that has no newline yet waits in pendingOutput_ until the rest of it
    // arrives.
    pendingOutput_ += fresh;
    std::size_t end;
    while ((end = pendingOutput_.find('\n')) != std::string::npos) {
        const std::string line = pendingOutput_.substr(0, end);
        pendingOutput_.erase(0, end + 1);
        // The status lines repeat the activity entries' texts; the entries alone tell the story.
        if (!line.starts_with("Dialup/Pop3: ") && !line.starts_with("Local Smtp: ")) {
            std::cout << line << "\n";
        }
        // Every line goes to the tally, whether or not it was echoed. firstFinish_ is set only on
        // the step from 0 to 1 finished passes, so later passes do not move it.
        const int before = tally_.finishedDownloads();
        tally_.add(line);
        if (before == 0 && tally_.finishedDownloads() == 1) firstFinish_ = Clock::now();
    }
    std::cout.flush();
    // Only new bytes count as activity for the 2-second quiet check.
    lastOutput_ = Clock::now();
    return true;
}

bool SandboxRun::firstCycleDone() {
    // Once the summary is out, or before any pass has finished, there is nothing to decide.
    if (summaryShown_ || tally_.finishedDownloads() == 0) return false;
    const auto now = Clock::now();
    // After 45 s the summary is shown whatever RCV still holds; before that, RCV must hold no .rcv
    // file and the output must have been quiet for over 2 s.
    if (now - firstFinish_ > kUploadWait) return true;
    // The upload pass has moved every pair on and said its last words.
    return CountMessages(WorkFolder(workFolder_).folder(WorkFolder::Folder::Rcv)) == 0 &&
           now - lastOutput_ > std::chrono::seconds(2);
}

void SandboxRun::printSummary() {
    // The flag is set first so the poll loop prints the summary only once.
    summaryShown_ = true;
    const WorkFolder work(workFolder_);
    const std::string rcv = work.folder(WorkFolder::Folder::Rcv);
    const std::string xmt = work.folder(WorkFolder::Folder::Xmt);
    const std::string failedFolder = work.folder(WorkFolder::Folder::Failed);
    // All three counts look for .rcv files, in XMT and Failed just as in RCV.
    const int delivered = CountMessages(xmt);
    const int failed = CountMessages(failedFolder);
    const int waiting = CountMessages(rcv);
    const std::vector<ReceivedMessage> received = servers_.Received();
    std::cout << "\n==== First download and upload done ====\n"
              << "Messages downloaded: " << tally_.downloaded() << "; skipped: " << tally_.skipped()
              << " (" << tally_.warningCopies()
              << " replaced by a warning copy); delivered: " << delivered << "; failed: " << failed
              << "; still waiting: " << waiting << "\n"
              << "The SMTP receiver got " << received.size() << " message(s):\n";
    for (const ReceivedMessage& message : received) {
        std::string recipients;
        for (const std::string& recipient : message.recipients) {
            // Recipients are joined with ", ", so three of them print as "a, b, c".
            recipients += (recipients.empty() ? "" : ", ") + recipient;
        }
        std::cout << "  " << message.sender << " -> " << recipients << "  \""
                  << SubjectOf(message.data) << "\"\n";
    }
    std::cout << "Received messages, one file each with its envelope: " << servers_.ReceivedFolder()
              << "\n"
              << "Spool folders: " << rcv << " (waiting), " << xmt << " (delivered), "
              << failedFolder << " (refused)\n"
              << "Daily logs: " << work.folder(WorkFolder::Folder::Logs)
              << "   Gateway output: " << outputFile_ << "\n"
              << "The gateway keeps running and checks the mailboxes again every minute. "
                 "Press Ctrl-C to stop.\n\n";
    std::cout.flush();
}

int SandboxRun::stop(int status) {
    // The gateway gets SIGTERM and up to 75 s to end, with its output still echoed every 100 ms
    // meanwhile. gateway_.Stop() runs afterwards either way.
    if (gateway_.Running()) {
        std::cout << "Stopping the gateway...\n" << std::flush;
        kill(gateway_.Pid(), SIGTERM);
        const auto deadline = Clock::now() + kGatewayStopWait;
        while (gateway_.Running() && Clock::now() < deadline) {
            followOutput();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    gateway_.Stop();
    // This picks up the lines the gateway wrote while it was stopping.
    followOutput();
    std::cout << "Stopping the sandbox servers...\n" << std::flush;
    servers_.Stop();
    // Waits up to 10 s for leftover child processes.
    SupervisorProcess::reapOrphans(std::chrono::seconds(10));
    // This applies only when the servers used the separate folder. The copy is made before
    // shortFolder_ is reset.
    if (shortFolder_ && !servers_.ReceivedFolder().empty()) {
        std::error_code ec;
        fs::copy(servers_.ReceivedFolder(), options_.folder + "/received",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::cerr << "velquorin-sandbox: cannot copy the received messages to "
                      << options_.folder << "/received: " << ec.message() << "\n";
        }
    }
    shortFolder_.reset();
    std::cout << "Sandbox stopped; nothing is left running. Its files stay in " << options_.folder
              << " until the next start.\n"
              << std::flush;
    return status;
}

int SandboxRun::run() {
    // The handlers get an empty mask and no flags, and they are installed before anything starts.
    // A signal arriving during startup is therefore only recorded, and is acted on once the poll
    // loop begins.
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);

    if (!prepareFolder()) return 1;
    std::string error;
    const SandboxSamples samples = SandboxSamples::load(options_.samples, options_.corpus, error);
    // On failure, load returns an empty value with error set.
    if (samples.byMailbox.empty()) {
        std::cerr << "velquorin-sandbox: " << error << "\n";
        return 1;
    }
    SandboxConfig config;
    config.mailboxes = SandboxConfig::makeMailboxes();
    std::cout << "Starting the sandbox servers in " << options_.folder << " ...\n" << std::flush;
    // serverFolder() is evaluated before Start runs, so its notice about a separate folder is
    // printed first.
    if (!servers_.Start(serverFolder(), config.mailboxes, samples)) {
        std::cerr << "velquorin-sandbox: " << servers_.Error() << "\n";
        return stop(1);
    }
    // The ports are known only once the servers run, which is why the configuration is written
    // after they start.
    config.pop3Port = servers_.Pop3Port();
    config.pop3sPort = servers_.Pop3sPort();
    config.smtpPort = servers_.SmtpPort();
    if (!config.write(WorkFolder(workFolder_), error)) {
        std::cerr << "velquorin-sandbox: " << error << "\n";
        return stop(1);
    }
    std::cout << "Dovecot POP3 on 127.0.0.1:" << config.pop3Port
              << " (STLS) and 127.0.0.1:" << config.pop3sPort
              << " (POP3S); smtp-sink SMTP on 127.0.0.1:" << config.smtpPort << "\n";
    for (const SandboxMailbox& mailbox : config.mailboxes) {
        const auto found = samples.byMailbox.find(mailbox.name);
        std::cout << "  mailbox " << mailbox.name << ": "
                  << (found == samples.byMailbox.end() ? 0 : found->second.size())
                  << " message(s)\n";
    }
    if (samples.corpusCount > 0) {
        std::cout << "  (" << samples.corpusCount << " of them real-world mail from the corpus)\n";
    }
    std::cout << "Gateway configuration: " << WorkFolder(workFolder_).configFile()
              << " (LAN, checks every minute; refused sender " << SandboxConfig::kRefusedSender
              << " in senders.dat)\n";
    // The hint is offered only when a velquorin-config sits next to the daemon.
    const fs::path configTool = fs::path(options_.daemon).parent_path() / "velquorin-config";
    std::error_code ec;
    if (fs::exists(configTool, ec)) {
        std::cout << "  to read it: " << configTool.string() << " --workdir " << workFolder_
                  << " show\n";
    }
    std::cout << "Starting velquorind --workdir " << workFolder_ << "\n\n" << std::flush;
    if (!startGateway()) return stop(1);

    // If the gateway exits on its own, run returns status 1; Ctrl-C ends the loop and returns 0.
    while (!stopRequested) {
        followOutput();
        if (!gateway_.Running()) {
            // A second read catches whatever the gateway wrote between the first read and its
            // exit.
            followOutput();
            std::cerr << "velquorin-sandbox: velquorind ended by itself; see " << outputFile_
                      << "\n";
            return stop(1);
        }
        if (firstCycleDone()) printSummary();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::cout << "\n";
    return stop(0);
}
