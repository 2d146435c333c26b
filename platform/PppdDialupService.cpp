#include "platform/PppdDialupService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/SystemNetworkLinks.h"

extern char** environ;

namespace {
// The descriptors pppd finds its log and password on.
constexpr int kChildLogFd = 1;
constexpr int kChildPasswordFd = 3;
// How often the monitor looks at the interface and the process when nothing else wakes it.
constexpr int kMonitorPollMs = 200;
// pppd's log lines are short; a longer run without a newline is dropped.
constexpr std::size_t kMaxLogLine = 4096;

// pppd(8), EXIT STATUS.
constexpr std::array<const char*, 20> kExitTexts = {
    "pppd ended normally (the link was closed by the peer)",
    "pppd failed: an immediately fatal error occurred",
    "pppd failed: error in the options (check the peers file)",
    "pppd is not setuid-root and the invoking user is not root",
    "The kernel does not support PPP",
    "pppd was terminated by a signal",
    "The serial port could not be locked",
    "The serial port could not be opened",
    "The connect script failed",
    "The pty command could not be run",
    "The PPP negotiation failed",
    "The peer failed or refused to authenticate itself",
    "The link was terminated because it was idle",
    "The link was terminated because the connect time limit was reached",
    "Callback was negotiated; an incoming call should arrive shortly",
    "The link was terminated because the peer is not responding to echo requests",
    "The link was terminated by the modem hanging up",
    "The PPP negotiation failed because serial loopback was detected",
    "The init script failed",
    "We failed to authenticate ourselves to the peer",
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Moves a descriptor above the ones the child uses, so that dup2 onto 1 or 3 always makes a copy
// (a copy loses close-on-exec; the originals are closed by exec).
Fd highDescriptor(int fd) {
    Fd original(fd);
    return Fd(::fcntl(original.get(), F_DUPFD_CLOEXEC, 10));
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}
}  // namespace

// One pppd process and the thread that watches it.
struct PppdDialupService::Link {
    pid_t pid = -1;
    Fd log;
    Fd pidFd;
    std::thread monitor;

    std::mutex mutex;  // guards `reaped` against a hang-up signalling a pid already reaped
    bool reaped = false;
    std::string interfaceName;

    std::atomic<bool> hangingUp{false};
    std::atomic<std::uint32_t> state{kStateOpenPort};

    void watch(const ProgressCallback& progress, const NetworkLinks& links);
    void signal(int signalNumber);
};

void PppdDialupService::Link::signal(int signalNumber) {
    std::lock_guard lock(mutex);
    if (!reaped) ::kill(pid, signalNumber);
}

void PppdDialupService::Link::watch(const ProgressCallback& progress, const NetworkLinks& links) {
    progress(kStateOpenPort, kSuccess);
    bool connected = false;
    std::string pending;
    std::string name;
    std::chrono::steady_clock::time_point hangUpStart;
    bool killed = false;
    int status = 0;

    auto report = [&](std::uint32_t newState) {
        if (connected) return;
        state = newState;
        progress(newState, kSuccess);
    };
    // Connected once the network protocol is up (pppd logged its address) and the interface
    // with it; an interface that is merely up says nothing about the negotiation.
    bool projected = false;
    auto checkUp = [&] {
        if (!connected && projected && !name.empty() && links.isUp(name)) {
            report(kStateConnected);
            connected = true;
        }
    };

    for (;;) {
        std::array<pollfd, 2> fds{{{log.get(), POLLIN, 0}, {pidFd.get(), POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), kMonitorPollMs);
        if (log.get() >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[1024];
            ssize_t n = ::read(log.get(), buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
                if (pending.size() > kMaxLogLine && pending.find('\n') == std::string::npos)
                    pending.clear();  // not a log line of pppd's; drop it
                std::size_t end;
                while ((end = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    std::string usedName;
                    int lineState = stateOfLogLine(line, usedName);
                    if (!usedName.empty()) {
                        name = usedName;
                        std::lock_guard lock(mutex);
                        interfaceName = usedName;
                    }
                    if (lineState >= 0) report(static_cast<std::uint32_t>(lineState));
                    if (lineState == static_cast<int>(kStateProjection)) {
                        projected = true;
                        checkUp();
                    }
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                log.reset();  // pppd closed its log: it is ending
            }
        }
        checkUp();

        {
            std::lock_guard lock(mutex);
            pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD)) {
                reaped = true;
                break;
            }
        }
        if (hangingUp) {
            auto now = std::chrono::steady_clock::now();
            if (hangUpStart == std::chrono::steady_clock::time_point{}) hangUpStart = now;
            if (!killed && now - hangUpStart > kHangUpGrace) {
                signal(SIGKILL);
                killed = true;
            }
        }
    }

    state = kStateDisconnected;
    if (hangingUp || connected) return;
    std::uint32_t error = kErrorPppdKilled;
    if (WIFEXITED(status))
        error = kErrorPppdExitBase + static_cast<std::uint32_t>(WEXITSTATUS(status));
    progress(kStateDisconnected, error);
}

PppdDialupService::PppdDialupService(std::string pppdPath, PeersPhoneBook phoneBook,
                                     std::shared_ptr<const NetworkLinks> links)
    : pppdPath_(std::move(pppdPath)), phoneBook_(std::move(phoneBook)), links_(std::move(links)) {}

PppdDialupService::PppdDialupService()
    : PppdDialupService(kSystemPppd, PeersPhoneBook(), std::make_shared<SystemNetworkLinks>()) {}

PppdDialupService::~PppdDialupService() {
    std::vector<Handle> handles;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, link] : dials_) handles.push_back(handle);
    }
    for (Handle handle : handles) hangUp(handle);
}

int PppdDialupService::stateOfLogLine(std::string_view line, std::string& interfaceName) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    constexpr std::string_view kUsing = "Using interface ";
    if (line.starts_with(kUsing)) {
        interfaceName = std::string(line.substr(kUsing.size()));
        return -1;
    }
    if (line.starts_with("Serial connection established")) return kStateDeviceConnected;
    if (line.starts_with("Connect: ")) return kStateAllDevicesConnected;
    if (line.find("authentication succeeded") != std::string_view::npos) return kStateAuthenticated;
    if (line.starts_with("local  IP address") || line.starts_with("local LL address"))
        return kStateProjection;
    return -1;
}

std::uint32_t PppdDialupService::dial(const DialParameters& parameters, ProgressCallback progress,
                                      Handle& handle) {
    handle = 0;
    if (!phoneBook_.contains(parameters.entry)) return kErrorEntryNotFound;
    if (::access(pppdPath_.c_str(), X_OK) != 0) return kErrorPppdNotInstalled;

    int logPipe[2];
    if (::pipe2(logPipe, O_CLOEXEC) != 0) return kErrorPppdNotStarted;
    Fd logRead = highDescriptor(logPipe[0]);
    Fd logWrite = highDescriptor(logPipe[1]);
    // A socket rather than a pipe, so that writing to a pppd that already ended cannot raise
    // SIGPIPE in the gateway.
    Fd passwordRead, passwordWrite;
    const bool sendPassword = !parameters.password.empty();
    if (sendPassword) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return kErrorPppdNotStarted;
        passwordRead = highDescriptor(pair[0]);
        passwordWrite = highDescriptor(pair[1]);
    }
    if (logRead.get() < 0 || logWrite.get() < 0 ||
        (sendPassword && (passwordRead.get() < 0 || passwordWrite.get() < 0)))
        return kErrorPppdNotStarted;

    std::string user = parameters.user;
    if (!parameters.domain.empty() && !user.empty()) user = parameters.domain + "\\" + user;
    std::vector<std::string> args = {pppdPath_,  "call",  parameters.entry,
                                     "nodetach", "logfd", std::to_string(kChildLogFd)};
    if (!user.empty()) args.insert(args.end(), {"user", user});
    if (sendPassword)
        args.insert(args.end(),
                    {"plugin", "passwordfd.so", "passwordfd", std::to_string(kChildPasswordFd)});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, logWrite.get(), kChildLogFd);
    posix_spawn_file_actions_adddup2(&actions, logWrite.get(), 2);
    if (sendPassword)
        posix_spawn_file_actions_adddup2(&actions, passwordRead.get(), kChildPasswordFd);
    // Nothing else of the gateway (sockets, files) is handed to pppd.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildPasswordFd + 1);
    // Whatever the gateway's threads block or ignore, pppd starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signalNumber : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int spawned =
        ::posix_spawn(&pid, pppdPath_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    logWrite.reset();
    passwordRead.reset();
    if (spawned != 0) return kErrorPppdNotStarted;

    if (sendPassword) {
        const std::string& secret = parameters.password;
        std::size_t sent = 0;
        while (sent < secret.size()) {
            ssize_t n = ::send(passwordWrite.get(), secret.data() + sent, secret.size() - sent,
                               MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // pppd went away; its exit status tells why
            sent += static_cast<std::size_t>(n);
        }
        passwordWrite.reset();
    }

    auto link = std::make_shared<Link>();
    link->pid = pid;
    link->log = std::move(logRead);
    link->pidFd = Fd(openPidFd(pid));
    std::lock_guard lock(mutex_);
    handle = nextHandle_++;
    dials_[handle] = link;
    link->monitor = std::thread(
        [link, progress = std::move(progress), links = links_] { link->watch(progress, *links); });
    return kSuccess;
}

std::uint32_t PppdDialupService::hangUp(Handle handle) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(mutex_);
        auto it = dials_.find(handle);
        if (it == dials_.end()) return kErrorInvalidHandle;
        link = it->second;
        dials_.erase(it);
    }
    link->hangingUp = true;
    link->signal(SIGTERM);
    if (link->monitor.joinable()) {
        if (link->monitor.get_id() == std::this_thread::get_id())
            link->monitor.detach();  // hung up from its own progress report: it ends by itself
        else
            link->monitor.join();
    }
    return kSuccess;
}

std::uint32_t PppdDialupService::connectStatus(Handle handle, std::uint32_t& state) {
    std::lock_guard lock(mutex_);
    auto it = dials_.find(handle);
    if (it == dials_.end()) return kErrorInvalidHandle;
    {
        std::lock_guard linkLock(it->second->mutex);
        if (it->second->reaped) return kErrorInvalidHandle;
    }
    state = it->second->state;
    return kSuccess;
}

std::uint32_t PppdDialupService::enumConnections(std::span<ConnectionInfo> buffer,
                                                 std::size_t& count) {
    std::vector<std::string> names = links_->upPppLinks();
    count = names.size();
    if (names.size() > buffer.size()) return kErrorBufferTooSmall;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < names.size(); ++i) {
        buffer[i] = ConnectionInfo{0, names[i]};
        for (const auto& [handle, link] : dials_) {
            std::lock_guard linkLock(link->mutex);
            if (link->interfaceName == names[i]) buffer[i].handle = handle;
        }
    }
    return kSuccess;
}

std::uint32_t PppdDialupService::enumEntries(std::span<std::string> buffer, std::size_t& count) {
    std::vector<std::string> names = phoneBook_.entries();
    count = names.size();
    if (names.size() > buffer.size()) return kErrorBufferTooSmall;
    std::move(names.begin(), names.end(), buffer.begin());
    return kSuccess;
}

bool PppdDialupService::errorText(std::uint32_t error, std::string& text) {
    if (error >= kErrorPppdExitBase && error < kErrorPppdExitBase + kExitTexts.size()) {
        text = kExitTexts[error - kErrorPppdExitBase];
        return true;
    }
    switch (error) {
        case kErrorEntryNotFound:
            text = "The phone book entry does not exist in " + phoneBook_.directory();
            return true;
        case kErrorPppdNotInstalled:
            text = "pppd is not installed (" + pppdPath_ + " not found); install the ppp package";
            return true;
        case kErrorPppdNotStarted:
            text = "pppd could not be started";
            return true;
        case kErrorPppdKilled:
            text = "pppd ended abnormally (killed by a signal)";
            return true;
        case kErrorInvalidHandle:
            text = "The connection does not exist";
            return true;
        default:
            return false;
    }
}
