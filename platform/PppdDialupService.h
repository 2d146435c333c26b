// PppdDialupService: the dial-up service of a Linux system, on pppd.
//
// The phone book is pppd's peers directory (PeersPhoneBook). A dial checks the entry, then starts
// `pppd call ENTRY nodetach logfd 1 [user NAME] [plugin passwordfd.so passwordfd 3]` directly,
// without a shell; the password goes through a socket on descriptor 3 and never appears on a
// command line. A monitor thread per dial reads pppd's log lines for progress states and reports
// "connected" once pppd logged its address and its interface is up; a pppd that ends before that
// reports its exit status as an error code (kErrorPppdExitBase + status). Hanging up sends
// SIGTERM and waits for pppd to end (SIGKILL after kHangUpGrace). The active connections are the
// ppp interfaces that are up. pppd starts with default signal handling and an empty signal mask.
//
// Threads: every operation may be called from any thread; progress callbacks run on the dial's
// monitor thread. The destructor hangs up every dial still running.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/DialupService.h"
#include "platform/Mutex.h"
#include "platform/NetworkLinks.h"
#include "platform/PeersPhoneBook.h"

class PppdDialupService final : public DialupService {
public:
    static constexpr const char* kSystemPppd = "/usr/sbin/pppd";
    static constexpr std::chrono::seconds kHangUpGrace{10};

    // pppd's exit status n (see pppd(8), EXIT STATUS) is reported as kErrorPppdExitBase + n.
    static constexpr std::uint32_t kErrorPppdExitBase = 20000;
    static constexpr std::uint32_t kErrorPppdNotInstalled = 20100;
    static constexpr std::uint32_t kErrorPppdNotStarted = 20101;
    static constexpr std::uint32_t kErrorPppdKilled = 20102;

    // `pppdPath` is the program started for a dial (argv[0] is this path); `links` tells which
    // interfaces are up.
    PppdDialupService(std::string pppdPath, PeersPhoneBook phoneBook,
                      std::shared_ptr<const NetworkLinks> links);
    // The system's pppd, /etc/ppp/peers and the kernel's interface list.
    PppdDialupService();
    ~PppdDialupService() override;
    PppdDialupService(const PppdDialupService&) = delete;
    PppdDialupService& operator=(const PppdDialupService&) = delete;

    std::uint32_t dial(const DialParameters& parameters, ProgressCallback progress,
                       Handle& handle) override EXCLUDES(mutex_);
    std::uint32_t hangUp(Handle handle) override EXCLUDES(mutex_);
    std::uint32_t connectStatus(Handle handle, std::uint32_t& state) override EXCLUDES(mutex_);
    std::uint32_t enumConnections(std::span<ConnectionInfo> buffer, std::size_t& count) override
        EXCLUDES(mutex_);
    std::uint32_t enumEntries(std::span<std::string> buffer, std::size_t& count) override;
    bool errorText(std::uint32_t error, std::string& text) override;

    // The progress state a pppd log line reports, or -1 for a line that reports none. A line
    // "Using interface NAME" stores NAME in `interfaceName`.
    static int stateOfLogLine(std::string_view line, std::string& interfaceName);

private:
    struct Link;

    const std::string pppdPath_;
    const PeersPhoneBook phoneBook_;
    const std::shared_ptr<const NetworkLinks> links_;
    Mutex mutex_;
    std::map<Handle, std::shared_ptr<Link>> dials_ GUARDED_BY(mutex_);
    Handle nextHandle_ GUARDED_BY(mutex_) = 1;
};
