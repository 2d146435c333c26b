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

// The descriptors between the gateway and one pppd: its log, and the password when one is sent.
// All lie above the child's descriptor numbers and are closed on exec.
struct PppdChannels {
    Fd logRead;
    Fd logWrite;
    Fd passwordRead;
    Fd passwordWrite;
    bool withPassword = false;

    // False when a descriptor could not be made.
    bool open(bool sendPassword) {
        withPassword = sendPassword;
        int logPipe[2];
        if (::pipe2(logPipe, O_CLOEXEC) != 0) return false;
        logRead = highDescriptor(logPipe[0]);
        logWrite = highDescriptor(logPipe[1]);
        // A socket rather than a pipe, so that writing to a pppd that already ended cannot raise
        // SIGPIPE in the gateway.
        if (withPassword) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
            passwordRead = highDescriptor(pair[0]);
            passwordWrite = highDescriptor(pair[1]);
        }
        return logRead.get() >= 0 && logWrite.get() >= 0 &&
               (!withPassword || (passwordRead.get() >= 0 && passwordWrite.get() >= 0));
    }

    // Once pppd holds its copies: the log then ends when pppd ends.
    void closeChildEnds() {
        logWrite.reset();
        passwordRead.reset();
    }
};

// `pppd call ENTRY nodetach logfd 1 [user NAME] [plugin passwordfd.so passwordfd 3]`; a domain
// goes in front of the user name as DOMAIN\NAME.
std::vector<std::string> pppdArguments(const std::string& pppdPath,
                                       const DialupService::DialParameters& parameters,
                                       bool sendPassword) {
    std::string user = parameters.user;
    if (!parameters.domain.empty() && !user.empty()) user = parameters.domain + "\\" + user;
    std::vector<std::string> args = {pppdPath,   "call",  parameters.entry,
                                     "nodetach", "logfd", std::to_string(kChildLogFd)};
    if (!user.empty()) args.insert(args.end(), {"user", user});
    if (sendPassword)
        args.insert(args.end(),
                    {"plugin", "passwordfd.so", "passwordfd", std::to_string(kChildPasswordFd)});
    return args;
}

// pppd's descriptors: nothing on input, the log pipe as its log and standard error, the password
// socket when there is one, and nothing else of the gateway (sockets, files).
void setChildDescriptors(posix_spawn_file_actions_t& actions, const PppdChannels& channels) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, channels.logWrite.get(), kChildLogFd);
    posix_spawn_file_actions_adddup2(&actions, channels.logWrite.get(), 2);
    if (channels.withPassword)
        posix_spawn_file_actions_adddup2(&actions, channels.passwordRead.get(), kChildPasswordFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildPasswordFd + 1);
}

// Whatever the gateway's threads block or ignore, pppd starts with the defaults.
void setDefaultSignals(posix_spawnattr_t& attributes) {
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signalNumber : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Starts pppd without a shell. False when it could not be started.
bool spawnPppd(const std::string& pppdPath, std::vector<std::string> args,
               const PppdChannels& channels, pid_t& pid) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    setChildDescriptors(actions, channels);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    setDefaultSignals(attributes);
    const int spawned =
        ::posix_spawn(&pid, pppdPath.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0;
}

// Writes the password to pppd's password socket and closes it. A pppd that went away stops the
// write; its exit status tells why.
void handOverPassword(Fd socket, const std::string& secret) {
    std::size_t sent = 0;
    while (sent < secret.size()) {
        ssize_t n = ::send(socket.get(), secret.data() + sent, secret.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
}

// The error a pppd that ended before the link was up reports: its exit status, or killed.
std::uint32_t errorOfEndedPppd(int status) {
    if (WIFEXITED(status))
        return PppdDialupService::kErrorPppdExitBase +
               static_cast<std::uint32_t>(WEXITSTATUS(status));
    return PppdDialupService::kErrorPppdKilled;
}
}  // namespace

// One pppd process and the thread that watches it.
struct PppdDialupService::Link {
    pid_t pid = -1;
    Fd log;
    Fd pidFd;
    std::thread monitor;

    // Keeps a hang-up from signalling a pid already reaped.
    Mutex mutex;
    bool reaped GUARDED_BY(mutex) = false;
    std::string interfaceName GUARDED_BY(mutex);

    std::atomic<bool> hangingUp{false};
    std::atomic<std::uint32_t> state{kStateOpenPort};

    void watch(const ProgressCallback& progress, const NetworkLinks& links);
    void signal(int signalNumber) EXCLUDES(mutex);

private:
    class Watch;
};

// One run of a link's monitor: follows pppd's log for progress states, reports "connected" once,
// reaps pppd, forces it to end when a hang-up is not obeyed in time, and reports an early end.
class PppdDialupService::Link::Watch {
public:
    Watch(Link& link, const ProgressCallback& progress, const NetworkLinks& links)
        : link_(link), progress_(progress), links_(links) {}

    void run() {
        progress_(kStateOpenPort, kSuccess);
        int status = 0;
        for (;;) {
            if (waitForActivity()) readLog();
            reportIfConnected();
            if (reapIfEnded(status)) break;
            if (link_.hangingUp) killAfterGrace();
        }
        reportEnd(status);
    }

private:
    // Waits for log output, pppd's end or the poll period; true when the log has something.
    bool waitForActivity() {
        std::array<pollfd, 2> fds{{{link_.log.get(), POLLIN, 0}, {link_.pidFd.get(), POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), kMonitorPollMs);
        return link_.log.get() >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    void readLog() {
        char buffer[1024];
        ssize_t n = ::read(link_.log.get(), buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<std::size_t>(n));
            if (pending_.size() > kMaxLogLine && pending_.find('\n') == std::string::npos)
                pending_.clear();  // not a log line of pppd's; drop it
            std::size_t end;
            while ((end = pending_.find('\n')) != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                takeLogLine(line);
            }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            link_.log.reset();  // pppd closed its log: it is ending
        }
    }

    void takeLogLine(const std::string& line) {
        std::string usedName;
        int lineState = stateOfLogLine(line, usedName);
        if (!usedName.empty()) {
            name_ = usedName;
            MutexLock lock(link_.mutex);
            link_.interfaceName = usedName;
        }
        if (lineState >= 0) report(static_cast<std::uint32_t>(lineState));
        if (lineState == static_cast<int>(kStateProjection)) {
            projected_ = true;
            reportIfConnected();
        }
    }

    // Progress until the link is connected; nothing after that.
    void report(std::uint32_t newState) {
        if (connected_) return;
        link_.state = newState;
        progress_(newState, kSuccess);
    }

    // Connected once the network protocol is up (pppd logged its address) and the interface
    // with it; an interface that is merely up says nothing about the negotiation.
    void reportIfConnected() {
        if (!connected_ && projected_ && !name_.empty() && links_.isUp(name_)) {
            report(kStateConnected);
            connected_ = true;
        }
    }

    // True once pppd has ended and is reaped; `status` then holds its wait status.
    bool reapIfEnded(int& status) {
        MutexLock lock(link_.mutex);
        pid_t done = ::waitpid(link_.pid, &status, WNOHANG);
        if (done == link_.pid || (done < 0 && errno == ECHILD)) {
            link_.reaped = true;
            return true;
        }
        return false;
    }

    // A pppd that does not end within kHangUpGrace of the hang-up is killed, once.
    void killAfterGrace() {
        auto now = std::chrono::steady_clock::now();
        if (hangUpStart_ == std::chrono::steady_clock::time_point{}) hangUpStart_ = now;
        if (!killed_ && now - hangUpStart_ > kHangUpGrace) {
            link_.signal(SIGKILL);
            killed_ = true;
        }
    }

    // A pppd that ended on its own before the link was up is a failed dial.
    void reportEnd(int status) {
        link_.state = kStateDisconnected;
        if (link_.hangingUp || connected_) return;
        progress_(kStateDisconnected, errorOfEndedPppd(status));
    }

    Link& link_;
    const ProgressCallback& progress_;
    const NetworkLinks& links_;
    std::string pending_;  // log bytes after the last complete line
    std::string name_;     // the interface pppd uses, once it said
    bool projected_ = false;
    bool connected_ = false;
    std::chrono::steady_clock::time_point hangUpStart_;
    bool killed_ = false;
};

void PppdDialupService::Link::signal(int signalNumber) {
    MutexLock lock(mutex);
    if (!reaped) ::kill(pid, signalNumber);
}

void PppdDialupService::Link::watch(const ProgressCallback& progress, const NetworkLinks& links) {
    Watch(*this, progress, links).run();
}

PppdDialupService::PppdDialupService(std::string pppdPath, PeersPhoneBook phoneBook,
                                     std::shared_ptr<const NetworkLinks> links)
    : pppdPath_(std::move(pppdPath)), phoneBook_(std::move(phoneBook)), links_(std::move(links)) {}

PppdDialupService::PppdDialupService()
    : PppdDialupService(kSystemPppd, PeersPhoneBook(), std::make_shared<SystemNetworkLinks>()) {}

PppdDialupService::~PppdDialupService() {
    std::vector<Handle> handles;
    {
        MutexLock lock(mutex_);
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

    const bool sendPassword = !parameters.password.empty();
    PppdChannels channels;
    if (!channels.open(sendPassword)) return kErrorPppdNotStarted;
    pid_t pid = -1;
    const bool spawned =
        spawnPppd(pppdPath_, pppdArguments(pppdPath_, parameters, sendPassword), channels, pid);
    channels.closeChildEnds();
    if (!spawned) return kErrorPppdNotStarted;
    if (sendPassword) handOverPassword(std::move(channels.passwordWrite), parameters.password);

    auto link = std::make_shared<Link>();
    link->pid = pid;
    link->log = std::move(channels.logRead);
    link->pidFd = Fd(openPidFd(pid));
    MutexLock lock(mutex_);
    handle = nextHandle_++;
    dials_[handle] = link;
    link->monitor = std::thread(
        [link, progress = std::move(progress), links = links_] { link->watch(progress, *links); });
    return kSuccess;
}

std::uint32_t PppdDialupService::hangUp(Handle handle) {
    std::shared_ptr<Link> link;
    {
        MutexLock lock(mutex_);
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
    MutexLock lock(mutex_);
    auto it = dials_.find(handle);
    if (it == dials_.end()) return kErrorInvalidHandle;
    {
        MutexLock linkLock(it->second->mutex);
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
    MutexLock lock(mutex_);
    for (std::size_t i = 0; i < names.size(); ++i) {
        buffer[i] = ConnectionInfo{0, names[i]};
        for (const auto& [handle, link] : dials_) {
            MutexLock linkLock(link->mutex);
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
