// Mail-flow benchmark on loopback, against a private Dovecot and smtp-sink:
//
//   flow_bench [count size-in-bytes]...   (default: 1000 20000)
//       For each job, three times each, on a freshly filled mailbox: the gateway's whole job (one
//       download session deleting on the server, one upload pass to smtp-sink); fetchmail as
//       shipped and with TCP_NODELAY forced in (the shim this benchmark builds), delivering to
//       the same smtp-sink; mpop downloading into a Maildir. Prints each run, the medians and the
//       ratios. FLOW_BENCH_OURS_ONLY=1 runs the gateway alone; FLOW_BENCH_KEEP=1 keeps the
//       servers' and the runs' folders.
//   flow_bench scale [count]              (default: 10000)
//       A mailbox kept on the server, checked twice (the second check finds only known
//       messages), at `count` messages and at a tenth of it: the cost per message must stay flat.
//   flow_bench large [size-in-bytes]      (default: 1 GiB)
//       One message downloaded into the spool; fails unless the session's peak resident memory
//       stayed under 64 MB: a message is streamed to the disk, never held whole.
//
// Every run is a child process of this program, so its wall time, CPU time and peak resident
// memory are its own. The machine may be shared: the load average is printed with each job.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/FlowContenders.h"
#include "testing/peers/PeerFiles.h"
#include "testing/peers/SinkedDovecot.h"

namespace {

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

void Print(const std::string& who, const Figures& f) {
    std::printf("  %-26s wall %8.2f s  cpu %6.2f s  peak %7.1f MB  exit %d\n", who.c_str(), f.wall,
                f.cpu, f.peakMb, f.status);
}

// Places `count` messages of about `size` bytes in a new mailbox; its user name, or empty.
std::string FillMailbox(SinkedDovecot& servers, const std::string& user, int count, size_t size) {
    if (!servers.dovecot.AddUser(user, "pw")) return {};
    for (int i = 1; i <= count; ++i) {
        if (!servers.dovecot.PlaceMessage(user, MakeMessage(i, size))) return {};
    }
    return user;
}

struct Contender {
    std::string name;
    // Runs on the mailbox of `user` with a home folder of its own; the child's exit status.
    std::function<int(const std::string& home, const std::string& user)> run;
    // Whether it delivers to smtp-sink (else it only downloads).
    bool delivers;
};

int CompareJob(SinkedDovecot& servers, int job, int count, size_t size,
               const std::vector<Contender>& contenders) {
    constexpr int kRuns = 3;
    std::printf("%d messages of about %zu bytes, Dovecot -> smtp-sink on loopback (load %.2f)\n",
                count, size, LoadAverage());
    std::map<std::string, std::vector<double>> walls;
    std::vector<double> ourDownloads;
    int failures = 0;
    for (int run = 1; run <= kRuns; ++run) {
        for (const Contender& c : contenders) {
            // Dovecot folds user names to lower case.
            const std::string tag = "c" + std::to_string(&c - contenders.data()) + "j" +
                                    std::to_string(job) + "r" + std::to_string(run);
            const std::string user =
                FillMailbox(servers, "u" + std::to_string(getpid()) + tag, count, size);
            const std::string home = servers.folder.Sub(tag);
            if (user.empty()) {
                std::fprintf(stderr, "cannot fill the mailbox\n");
                return 1;
            }
            servers.sink.Clear();
            const Figures f = Measure([&] { return c.run(home, user); });
            const size_t delivered = servers.sink.Messages().size();
            const int left = servers.dovecot.MessageCount(user);
            Print(c.name + " #" + std::to_string(run), f);
            if (left != 0 || (c.delivers && delivered != static_cast<size_t>(count)) ||
                f.status > 1) {
                std::printf("  %-26s %zu of %d delivered, %d left on the server\n", "", delivered,
                            count, left);
                if (&c == &contenders.front()) {
                    ++failures;
                    const std::string log = home + "/LOGS";
                    for (const auto& entry : std::filesystem::directory_iterator(log)) {
                        std::printf("%s", PeerFiles::Read(entry.path()).substr(0, 1500).c_str());
                    }
                }
            }
            walls[c.name].push_back(f.wall);
            if (&c == &contenders.front()) ourDownloads.push_back(GatewayDownloadSeconds(home));
        }
    }
    const double ours = Median(walls[contenders.front().name]);
    const double ourDownload = Median(ourDownloads);
    std::printf("  medians: %s %.2f s (download %.2f s)", contenders.front().name.c_str(), ours,
                ourDownload);
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        std::printf(", %s %.2f s", contenders[i].name.c_str(), Median(walls[contenders[i].name]));
    }
    std::printf("\n");
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        const double theirs = Median(walls[contenders[i].name]);
        std::printf("  ours / %-26s whole job %.2f", contenders[i].name.c_str(), ours / theirs);
        if (!contenders[i].delivers) std::printf(", download %.2f", ourDownload / theirs);
        std::printf("\n");
    }
    return failures;
}

// A mailbox kept on the server checked twice, at `count` and at a tenth of it. Each check is the
// whole job, with upload passes while the download runs, as the gateway runs them: RCV holds at
// most Spool::kLastQueueNumber waiting pairs of a mailbox, fewer than 10,000 messages.
int ScaleJob(SinkedDovecot& servers, int count) {
    std::printf("mailbox kept on the server, checked twice (load %.2f)\n", LoadAverage());
    std::vector<double> seconds;
    for (int n : {count / 10, count}) {
        const std::string user = FillMailbox(servers, "scale" + std::to_string(n), n, 2000);
        if (user.empty()) return 1;
        const std::string work = servers.folder.Sub("work-scale" + std::to_string(n));
        double both = 0;
        for (const char* check : {"first check", "second check"}) {
            const Figures f = Measure([&] {
                return RunGateway(work, servers.dovecot.Pop3Port(), user, servers.sink.Port(), true,
                                  true);
            });
            Print(std::to_string(n) + " messages, " + check, f);
            both += f.wall;
        }
        seconds.push_back(both);
    }
    const double ratio = seconds[1] / seconds[0];
    std::printf("  %d against %d messages: %.1f times the time (flat would be 10)\n", count,
                count / 10, ratio);
    return ratio <= 11 ? 0 : 1;
}

// One message of `bytes` bytes downloaded into the spool; 0 when its session stayed under 64 MB.
int LargeJob(SinkedDovecot& servers, size_t bytes) {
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
    std::printf("  %-26s %llu bytes spooled; peak memory %s %.0f MB\n", "",
                static_cast<unsigned long long>(ec ? 0 : spooled),
                ours.peakMb < kLimitMb ? "under" : "NOT under", kLimitMb);
    return ours.status == 0 && !ec && spooled >= bytes && ours.peakMb < kLimitMb ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    SinkedDovecot servers;
    if (!servers.Start()) {
        std::fprintf(stderr, "server set-up failed: %s\n", servers.Error().c_str());
        return 1;
    }
    if (std::getenv("FLOW_BENCH_KEEP") != nullptr) {
        servers.folder.Keep();  // to read the work folders' logs afterwards
        std::printf("folders kept in %s\n", servers.folder.Path().c_str());
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "large") {
        return LargeJob(servers, argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1ULL << 30);
    }
    if (mode == "scale") return ScaleJob(servers, argc > 2 ? std::atoi(argv[2]) : 10000);

    const uint16_t pop = servers.dovecot.Pop3Port();
    const uint16_t smtp = servers.sink.Port();
    std::vector<Contender> contenders = {{"VelquorinMail",
                                          [&](const std::string& home, const std::string& user) {
                                              return RunGateway(home, pop, user, smtp);
                                          },
                                          true}};
    if (std::getenv("FLOW_BENCH_OURS_ONLY") == nullptr) {
        if (access("/usr/bin/fetchmail", X_OK) == 0) {
            contenders.push_back({"fetchmail (as shipped)",
                                  [&](const std::string& home, const std::string& user) {
                                      return RunFetchmail(home, pop, user, smtp);
                                  },
                                  true});
            contenders.push_back({"fetchmail (TCP_NODELAY)",
                                  [&](const std::string& home, const std::string& user) {
                                      return RunFetchmail(home, pop, user, smtp, NODELAY_SHIM);
                                  },
                                  true});
        }
        if (access("/usr/bin/mpop", X_OK) == 0) {
            contenders.push_back({"mpop (download only)",
                                  [&](const std::string& home, const std::string& user) {
                                      return RunMpop(home, pop, user);
                                  },
                                  false});
        }
    }
    std::vector<std::pair<int, size_t>> jobs;
    for (int i = 1; i + 1 < argc; i += 2) {
        jobs.emplace_back(std::atoi(argv[i]), std::strtoull(argv[i + 1], nullptr, 10));
    }
    if (jobs.empty()) jobs = {{1000, 20000}};
    int failures = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        failures +=
            CompareJob(servers, static_cast<int>(j), jobs[j].first, jobs[j].second, contenders);
    }
    return failures == 0 ? 0 : 1;
}
