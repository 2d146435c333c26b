// ServiceNotifier: what the service tells systemd through the notify protocol (sd_notify): that
// it is ready once the first schedule is armed, a one-line status for `systemctl status`, that it
// is alive (the watchdog) and that it reloads or stops.
//
// Without NOTIFY_SOCKET (started by hand, by cron, in tests) every call does nothing. The
// watchdog period is half of what the unit's WatchdogSec= gives the process, 0 when the watchdog
// is off.
//
// Threads: any, one call at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/health/HealthState.h"

class ServiceNotifier {
public:
    void ready(const std::string& status);
    void status(const std::string& status);
    void reloading();
    void stopping();
    void alive();

    // How often alive() must be called, 0 when systemd watches nothing.
    static std::chrono::milliseconds watchdogPeriod();

    // "next download 12:30, 3 waiting, 1 mailbox failing" from the schedule's next time
    // ("HH:MM", nothing when no download is scheduled) and the health state.
    static std::string statusText(const std::optional<std::string>& nextDownload,
                                  const HealthState& health);

private:
    void send(const std::string& state);
};
