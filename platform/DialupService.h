// DialupService: the dial-up networking operations the gateway's dial-up logic relies on.
//
// Modelled on the classic remote-access calls: start an asynchronous dial of a phone-book entry
// (progress reported through a callback), hang a connection up, ask a connection's state, list
// the active connections and the entries of the phone book, and give the text of an error code.
// Error codes are numbers with the service's own texts; 0 means success. An implementation dials
// from and lists the same phone book.
//
// Threads: every operation may be called from any thread (the user-interface thread dials, the
// POP3 worker hangs up at the end of a download); implementations are internally synchronised.
// The progress callback runs on a thread of the service and must do nothing but hand the report
// over (the gateway posts it to its window). No callback runs after hangUp for that connection
// has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class DialupService {
public:
    using Handle = std::uintptr_t;  // 0 = no connection

    // Results shared by every implementation.
    static constexpr std::uint32_t kSuccess = 0;
    static constexpr std::uint32_t kErrorBufferTooSmall = 603;
    static constexpr std::uint32_t kErrorInvalidHandle = 6;
    static constexpr std::uint32_t kErrorEntryNotFound = 623;

    // Connection states reported to the callback and by connectStatus.
    static constexpr std::uint32_t kStateOpenPort = 0;
    static constexpr std::uint32_t kStatePortOpened = 1;
    static constexpr std::uint32_t kStateConnectDevice = 2;
    static constexpr std::uint32_t kStateDeviceConnected = 3;
    static constexpr std::uint32_t kStateAllDevicesConnected = 4;
    static constexpr std::uint32_t kStateAuthenticate = 5;
    static constexpr std::uint32_t kStateProjection = 10;
    static constexpr std::uint32_t kStateAuthenticated = 14;
    static constexpr std::uint32_t kStateConnected = 0x2000;
    static constexpr std::uint32_t kStateDisconnected = 0x2001;

    struct DialParameters {
        std::string entry;
        std::string user;
        std::string password;
        std::string domain;
    };

    struct ConnectionInfo {
        Handle handle = 0;  // 0 for a connection this service did not dial
        std::string name;   // the network interface, e.g. "ppp0"
    };

    // (state, error code) of one progress report.
    using ProgressCallback = std::function<void(std::uint32_t state, std::uint32_t error)>;

    virtual ~DialupService() = default;

    // Starts dialling `parameters.entry`. 0 when the dial was started (`handle` then names it and
    // reports follow through `progress`), else an error code and `handle` stays 0.
    virtual std::uint32_t dial(const DialParameters& parameters, ProgressCallback progress,
                               Handle& handle) = 0;
    // Ends the connection and waits until it is released. 0, or an error code; either way the
    // handle is invalid afterwards.
    virtual std::uint32_t hangUp(Handle handle) = 0;
    // The current state of a connection; kErrorInvalidHandle once it is completely gone.
    virtual std::uint32_t connectStatus(Handle handle, std::uint32_t& state) = 0;
    // The active dial-up connections into `buffer`. kErrorBufferTooSmall with `count` = the
    // number needed when they do not fit; else 0 with `count` = the number stored.
    virtual std::uint32_t enumConnections(std::span<ConnectionInfo> buffer, std::size_t& count) = 0;
    // The phone book's entry names, with the same convention.
    virtual std::uint32_t enumEntries(std::span<std::string> buffer, std::size_t& count) = 0;
    // The text of an error code; false when the service has none.
    [[nodiscard]] virtual bool errorText(std::uint32_t error, std::string& text) = 0;
};
