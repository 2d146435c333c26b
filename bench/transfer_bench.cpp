// Transfer benchmark of the protocol clients on loopback: RETR of one large message from a private
// Dovecot over plain POP3 and over POP3S, and SendData of the same message to smtp-sink. The
// servers are set up by this process; each transfer runs in a fresh child process of this
// program so that its peak resident memory is the client's alone.
//
//   transfer_bench [megabytes]        (default 50)
#include "protocol/VqPopClient.h"
#include "protocol/VqSmtpClient.h"
#include "testing/peers/DovecotServer.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/PeerProcess.h"
#include "testing/peers/SinkedDovecot.h"
#include "testing/peers/SmtpSinkServer.h"
#include "testing/peers/TestCertificateAuthority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The benchmark message: header, then lines of 20 to 99 bytes, every tenth beginning with a dot.
// Built straight into the string type the client uses, so no second copy inflates the peak.
template <typename Text>
Text MakeMessage(size_t bytes) {
    // The 128 spare bytes hold the overshoot of the last line. The loop stops once the size
    // reaches the target, and a line is at most 102 bytes, so the string never grows past its
    // reserve.
    Text message;
    message.reserve(static_cast<typename Text::size_type>(bytes + 128));
    const char* header =
        "From: bench@example.org\r\nTo: sink@example.org\r\nSubject: bench\r\n\r\n";
    message.append(header, static_cast<typename Text::size_type>(std::strlen(header)));
    char line[128];
    for (unsigned i = 0; message.size() < bytes; ++i) {
        size_t n = 0;
        if (i % 10 == 0) line[n++] = '.';
        const size_t width = 20 + (i * 37) % 80;
        std::memset(line + n, 'a' + i % 26, width);
        n += width;
        line[n++] = '\r';
        line[n++] = '\n';
        message.append(line, static_cast<typename Text::size_type>(n));
    }
    return message;
}

// ru_maxrss is the process's high-water mark, which is why each transfer runs in its own child.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Throughput is decimal megabytes per second, and the peak in kilobytes is divided by 1024.
void Report(const char* what, size_t bytes, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::printf("%-14s %8.1f MB in %6.3f s  %8.1f MB/s  peak RSS %7.1f MB\n", what,
                static_cast<double>(bytes) / 1e6, seconds,
                static_cast<double>(bytes) / 1e6 / seconds, PeakKilobytes() / 1024.0);
}

// Child: RETR 1 as user "bench" over plain POP3 or POP3S.
int RunRetr(uint16_t port, bool secure, const std::string& caFile, size_t expected) {
    // Logs in as bench with password benchpw; passing "SSL" to Open selects POP3S, and nullptr
    // selects plain POP3. Any reply other than '+' during login ends the child with status 1.
    VqPopClient pop;
    VqTlsOptions tls;
    tls.caFile = caFile;
    pop.setTlsOptions(tls);
    if (pop.Open("localhost", port, secure ? "SSL" : nullptr) != '+' || pop.User("bench") != '+' ||
        pop.Pass("benchpw") != '+') {
        std::fprintf(stderr, "login failed: %s\n", pop.sslFailureReason().c_str());
        return 1;
    }
    // Only RETR is timed; login and QUIT fall outside the interval.
    const auto start = std::chrono::steady_clock::now();
    const int status = pop.Retr(1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Success needs a '+' status and a response exactly the wire size that the parent measured
    // from the message it placed.
    if (status != '+' || pop.MultiLineResponse().length() != expected) {
        std::fprintf(stderr, "RETR failed: status %d, %u bytes\n", status,
                     pop.MultiLineResponse().length());
        return 1;
    }
    pop.Quit();
    Report(secure ? "RETR POP3S" : "RETR POP3", expected, elapsed);
    return 0;
}

// Child: one SMTP transaction whose body is the benchmark message.
int RunSend(uint16_t port, size_t bytes) {
    // The body is built before connecting, so its memory counts in this child's peak.
    const VqString body = MakeMessage<VqString>(bytes);
    VqSmtpClient smtp;
    if (smtp.Open("127.0.0.1", port, nullptr) != 220 || smtp.Ehlo() != 250 ||
        smtp.MailFrom("bench@example.org") != 250 || smtp.RcptTo("sink@example.org") != 250 ||
        smtp.Data() != 354) {
        std::fprintf(stderr, "SMTP set-up failed\n");
        return 1;
    }
    // Only SendData is timed, after DATA has been accepted with 354.
    const auto start = std::chrono::steady_clock::now();
    const int code = smtp.SendData(body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (code != 250) {
        std::fprintf(stderr, "SendData failed: %d\n", code);
        return 1;
    }
    smtp.Quit();
    Report("SendData SMTP", body.length(), elapsed);
    return 0;
}

// Re-executes this program through /proc/self/exe so that the child enters main in one of the two
// child modes. If readlink fails, the function returns -1 without running anything.
int RunChild(const std::vector<std::string>& args, const std::string& log) {
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    std::vector<std::string> argv = {self};
    argv.insert(argv.end(), args.begin(), args.end());
    const int rc = PeerProcess::Run(argv, log);
    if (rc != 0) std::fprintf(stderr, "child %s failed: %d\n", args[0].c_str(), rc);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes are --retr port mode cafile size (exactly 6 arguments) and --send port bytes
    // (exactly 4). Anything else runs the parent, which reads the first argument as megabytes.
    if (argc >= 2 && std::string(argv[1]) == "--retr" && argc == 6) {
        return RunRetr(static_cast<uint16_t>(std::atoi(argv[2])), std::string(argv[3]) == "ssl",
                       argv[4], std::strtoull(argv[5], nullptr, 10));
    }
    if (argc >= 2 && std::string(argv[1]) == "--send" && argc == 4) {
        return RunSend(static_cast<uint16_t>(std::atoi(argv[2])),
                       std::strtoull(argv[3], nullptr, 10));
    }
    // Megabytes are decimal: 50 gives 50000000 bytes.
    const size_t megabytes = argc >= 2 ? std::strtoull(argv[1], nullptr, 10) : 50;
    const size_t bytes = megabytes * 1000 * 1000;

    SinkedDovecot servers;
    if (!servers.Start()) {
        std::fprintf(stderr, "server set-up failed: %s\n", servers.Error().c_str());
        return 1;
    }
    DovecotServer& dovecot = servers.dovecot;
    SmtpSinkServer& sink = servers.sink;
    const PeerFolder& folder = servers.folder;
    const TestCertificateAuthority& authority = servers.authority;
    size_t wireSize = 0;
    {
        const std::string message = MakeMessage<std::string>(bytes);
        wireSize = message.size();
        if (!dovecot.AddUser("bench", "benchpw") || !dovecot.PlaceMessage("bench", message)) {
            std::fprintf(stderr, "cannot fill the mailbox\n");
            return 1;
        }
    }
    std::printf("message of %zu bytes; client peak RSS per transfer process\n", wireSize);
    const std::string log = folder.Path() + "/transfers.log";
    int failures = 0;
    // "ssl" picks the POP3S port and "plain" the POP3 port; RunRetr receives the same string and
    // compares it with "ssl".
    for (const char* mode : {"plain", "ssl"}) {
        const uint16_t port = mode[0] == 's' ? dovecot.Pop3sPort() : dovecot.Pop3Port();
        failures += RunChild({"--retr", std::to_string(port), mode, authority.CaCertificate(),
                              std::to_string(wireSize)},
                             log) != 0;
    }
    // The SMTP child is given the requested byte count and builds the identical message itself.
    failures += RunChild({"--send", std::to_string(sink.Port()), std::to_string(bytes)}, log) != 0;
    // The children's report lines are read back from the shared log after all runs. The exit code
    // is 1 if any child failed.
    std::ifstream results(log);
    std::cout << results.rdbuf() << std::flush;
    return failures == 0 ? 0 : 1;
}
