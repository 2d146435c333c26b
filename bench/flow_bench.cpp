// Mail-flow benchmark on loopback: a private Dovecot holds a mailbox of N messages; the gateway
// runs one download session (deleting on the server) and one upload pass to smtp-sink, and
// fetchmail (as shipped, if installed) moves a second copy of the same mailbox to the same
// smtp-sink. Each run is a child process of this program, so its wall time, CPU time (user +
// system) and peak resident memory are its own.
//
//   flow_bench [count size-in-bytes]...     (default: 1000 20000 20 5000000)
//   flow_bench large [size-in-bytes]        (default: 1 GiB)
//
// The second form downloads one message of the given size into the spool and fails unless the
// session's peak resident memory stayed under 64 MB: a message is streamed to the disk, never
// held whole.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFiles.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/SinkedDovecot.h"
#include "testing/peers/SmtpSinkServer.h"

namespace {

// What the gateway would show is not measured: nothing is shown.
class SilentDisplay final : public ActivityDisplay {
public:
    void setStatusText(StatusLine, std::string_view) override {}
    void setTooltip(std::string_view) override {}
    void activityRowAdded(ActivityListId, const ActivityRow&, std::size_t) override {}
};

struct Figures {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    int status = -1;
};

// A message of about `bytes` bytes: a header, then lines of 20 to 99 characters, some with a
// leading dot.
std::string MakeMessage(int number, size_t bytes) {
    std::string message =
        "From: Bench <bench@else.example>\nTo: desk@office.example\n"
        "Message-ID: <bench" +
        std::to_string(number) +
        "@else.example>\n"
        "Subject: bench " +
        std::to_string(number) + "\n\n";
    message.reserve(bytes + 128);
    for (unsigned i = 0; message.size() < bytes; ++i) {
        if (i % 10 == 0) message += '.';
        message.append(20 + (i * 37) % 80, static_cast<char>('a' + i % 26));
        message += '\n';
    }
    return message;
}

// Runs `body` in a child process and measures it.
template <typename Body>
Figures Measure(Body body) {
    Figures f;
    auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// Writes a message of about `bytes` bytes to `path` piece by piece, never holding it whole.
bool WriteLargeMessage(const std::string& path, size_t bytes) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const std::string piece = MakeMessage(1, 1024 * 1024);
    const size_t headerEnd = piece.find("\n\n") + 2;
    bool ok = std::fwrite(piece.data(), 1, headerEnd, file) == headerEnd;
    const std::string_view lines = std::string_view(piece).substr(headerEnd);
    for (size_t written = headerEnd; ok && written < bytes; written += lines.size()) {
        ok = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    }
    return std::fclose(file) == 0 && ok;
}

// Downloads (smtpPort 0) or downloads and uploads the mailbox in `work`.
int RunGateway(const std::string& work, uint16_t popPort, const std::string& user,
               uint16_t smtpPort) {
    WorkFolder folder(work);
    Spool(folder).createFolders();
    auto config = std::make_unique<ConfigRecord>();
    MailboxEntry& m = config->mailboxes[0];
    m.enabled = 1;
    m.server.assign("127.0.0.1:" + std::to_string(popPort));
    m.mailbox.assign(user);
    m.password.assign("pw");
    m.recipient.assign("DESK@LAN.EXAMPLE");
    m.deleteAfterDownload = 1;
    SystemClock clock;
    SilentDisplay display;
    ActivityLog log(folder, clock, &display);
    ActiveConnection connection;
    std::atomic<int> running{1};
    std::atomic<int> downloadError{0};
    std::atomic<int> uploadErrors{0};
    DownloadContext download{*config, folder, running, downloadError, display, log, connection};
    const auto start = std::chrono::steady_clock::now();
    DownloadMailbox(download, 0);
    const auto downloaded = std::chrono::steady_clock::now();
    if (smtpPort == 0) {
        std::printf("  %-22s download %.2f s\n", "",
                    std::chrono::duration<double>(downloaded - start).count());
        return downloadError ? 1 : 0;
    }
    UploadContext upload{"127.0.0.1:" + std::to_string(smtpPort),
                         "127.0.0.1",
                         smtpPort,
                         folder,
                         running,
                         uploadErrors,
                         display,
                         log,
                         connection};
    UploadSpool(upload);
    const auto uploaded = std::chrono::steady_clock::now();
    std::printf("  %-22s download %.2f s, upload %.2f s\n", "",
                std::chrono::duration<double>(downloaded - start).count(),
                std::chrono::duration<double>(uploaded - downloaded).count());
    std::fflush(stdout);
    return downloadError ? 1 : 0;
}

int RunFetchmail(const std::string& home, uint16_t popPort, const std::string& user,
                 uint16_t smtpPort) {
    const std::string rc = home + "/fetchmailrc";
    PeerFiles::Write(rc, "poll 127.0.0.1 service " + std::to_string(popPort) +
                             " protocol pop3 uidl\n  user \"" + user +
                             "\" password \"pw\" is desk\n  smtphost 127.0.0.1/" +
                             std::to_string(smtpPort) + "\n  nokeep fetchall sslproto ''\n");
    chmod(rc.c_str(), 0600);
    setenv("HOME", home.c_str(), 1);
    setenv("FETCHMAILHOME", home.c_str(), 1);
    std::freopen((home + "/fetchmail.log").c_str(), "w", stdout);
    std::freopen((home + "/fetchmail.log").c_str(), "a", stderr);
    execl("/usr/bin/fetchmail", "fetchmail", "-f", rc.c_str(), "-d0", "--nosyslog", "-N",
          "--idfile", (home + "/fetchids").c_str(), static_cast<char*>(nullptr));
    return 127;
}

void Print(const char* who, const Figures& f) {
    std::printf("  %-22s wall %8.2f s  cpu %6.2f s  peak %7.1f MB  exit %d\n", who, f.wall, f.cpu,
                f.peakMb, f.status);
}

// One message of `bytes` bytes downloaded into the spool; 0 when its session stayed under 64 MB.
int RunLargeMessage(SinkedDovecot& servers, size_t bytes) {
    constexpr double kLimitMb = 64;
    std::printf("1 message of %zu bytes, Dovecot -> spool on loopback\n", bytes);
    const std::string message = servers.folder.Sub("large") + "/message";
    if (!servers.dovecot.AddUser("large", "pw") || !WriteLargeMessage(message, bytes) ||
        !servers.dovecot.PlaceMessageFile("large", message)) {
        std::fprintf(stderr, "cannot place the message\n");
        return 1;
    }
    const std::string work = servers.folder.Sub("work-large");
    Figures ours =
        Measure([&] { return RunGateway(work, servers.dovecot.Pop3Port(), "large", 0); });
    Print("VelquorinMail", ours);
    std::error_code ec;
    const auto spooled = std::filesystem::file_size(work + "/RCV/0-1.rcv", ec);
    std::printf("  %-22s %llu bytes spooled; peak memory %s %.0f MB\n", "",
                static_cast<unsigned long long>(ec ? 0 : spooled),
                ours.peakMb < kLimitMb ? "under" : "NOT under", kLimitMb);
    return ours.status == 0 && !ec && spooled >= bytes && ours.peakMb < kLimitMb ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool large = argc > 1 && std::strcmp(argv[1], "large") == 0;
    std::vector<std::pair<int, size_t>> jobs;
    for (int i = 1; !large && i + 1 < argc; i += 2) {
        jobs.emplace_back(std::atoi(argv[i]), std::strtoull(argv[i + 1], nullptr, 10));
    }
    if (jobs.empty()) jobs = {{1000, 20000}, {20, 5000000}};
    // FLOW_BENCH_OURS_ONLY=1 leaves fetchmail out (its as-shipped run takes about 45 s).
    const bool haveFetchmail =
        access("/usr/bin/fetchmail", X_OK) == 0 && std::getenv("FLOW_BENCH_OURS_ONLY") == nullptr;

    SinkedDovecot servers;
    if (!servers.Start()) {
        std::fprintf(stderr, "server set-up failed: %s\n", servers.Error().c_str());
        return 1;
    }
    if (large) {
        return RunLargeMessage(servers,
                               argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1ULL << 30);
    }
    DovecotServer& dovecot = servers.dovecot;
    SmtpSinkServer& sink = servers.sink;
    const PeerFolder& folder = servers.folder;
    int failures = 0;
    int run = 0;
    for (auto [count, size] : jobs) {
        ++run;
        std::printf("%d messages of about %zu bytes, Dovecot -> smtp-sink on loopback\n", count,
                    size);
        const std::string vqUser = "vq" + std::to_string(run);
        const std::string fmUser = "fm" + std::to_string(run);
        dovecot.AddUser(vqUser, "pw");
        dovecot.AddUser(fmUser, "pw");
        for (int i = 1; i <= count; ++i) {
            const std::string message = MakeMessage(i, size);
            if (!dovecot.PlaceMessage(vqUser, message) || !dovecot.PlaceMessage(fmUser, message)) {
                std::fprintf(stderr, "cannot fill the mailboxes\n");
                return 1;
            }
        }
        sink.Clear();
        const std::string work = folder.Sub("work" + std::to_string(run));
        Figures ours =
            Measure([&] { return RunGateway(work, dovecot.Pop3Port(), vqUser, sink.Port()); });
        const size_t delivered = sink.Messages().size();
        Print("VelquorinMail", ours);
        std::printf("  %-22s %zu of %d delivered, %d left on the server\n", "", delivered, count,
                    dovecot.MessageCount(vqUser));
        failures += ours.status != 0 || delivered != static_cast<size_t>(count);
        sink.Clear();
        if (haveFetchmail) {
            const std::string home = folder.Sub("fetchmail" + std::to_string(run));
            Figures theirs = Measure(
                [&] { return RunFetchmail(home, dovecot.Pop3Port(), fmUser, sink.Port()); });
            Print("fetchmail (as shipped)", theirs);
            if (theirs.status > 1) {
                std::printf("%s", PeerFiles::Read(home + "/fetchmail.log").substr(0, 2000).c_str());
            }
            std::printf("  %-22s %zu of %d delivered, %d left on the server\n", "",
                        sink.Messages().size(), count, dovecot.MessageCount(fmUser));
            std::printf("  %-22s wall ratio fetchmail/ours %.1fx, cpu ratio %.1fx\n", "",
                        theirs.wall / ours.wall, theirs.cpu / ours.cpu);
        }
        sink.Clear();
    }
    return failures == 0 ? 0 : 1;
}
