// DialupConnection: the gateway's own dial-up connection, and the check for one made by hand.
//
// Dials the configured entry (dialupEntry, dialupUser, dialupPassword, dialupDomain) through a
// DialupService, follows the dial's progress reports, hangs up only the connection it dialled
// (GatewayState::rasConnection), counts the active dial-up connections and lists the phone
// book's entries. Each step is shown on the "Dialup/Pop3:" status line and logged with the type
// "DUN", the entry as server and the user as name; some texts go to the tooltip too. The dial's
// outcomes drive the schedule as run control expects: a dial that cannot be started or fails
// later sets the next download after the retry interval and re-arms the schedule tick; a started
// dial arms the dial time-out; a connection that comes up posts Connected and arms the
// maximum-connection countdown.
//
// Threads: dial, onDialEvent, countActiveConnections and listEntries run on the user-interface
// thread; hangUp also runs on the POP3 worker at the end of a download, and blocks until the
// service has released the connection. The service's progress callback only posts the dial-up
// event (GatewayHost::Message::DialupEvent, wParam state, lParam error) to the host, whose
// thread then calls onDialEvent. The service, host, log, clock and state must outlive this
// object, and the host every dial the service still runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/GatewayHost.h"
#include "engine/control/GatewayState.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/DialupService.h"

class DialupConnection {
public:
    // Limits of the dial parameters handed to the service.
    static constexpr std::size_t kMaxEntryName = 256;
    static constexpr std::size_t kMaxUserName = 256;
    static constexpr std::size_t kMaxPassword = 256;
    static constexpr std::size_t kMaxDomain = 15;

    DialupConnection(DialupService& service, GatewayHost& host, ActivityLog& log,
                     const Clock& clock, GatewayState& state);

    // Starts dialling the configured entry; true when the dial was started.
    [[nodiscard]] bool dial();
    // Hangs up the connection this program dialled, if any, and waits until it is gone.
    void hangUp();
    // The number of active dial-up connections, 0 on any failure.
    int countActiveConnections();
    // The phone book's entry names in the service's order; empty when they cannot be read.
    std::vector<std::string> listEntries();
    // The text of a connection state ("Undefined Error Code" for an unknown one).
    static std::string_view connectionStateText(std::uint32_t state);
    // One progress report of the dial; reports arriving when no dial of ours is under way (a
    // late report of a connection already hung up) are dropped.
    void onDialEvent(std::uint32_t state, std::uint32_t error);

    // Run control's dial time-out (Timer::DialTimeout): abandons the dial and retries later.
    void onDialTimeout();
    // Run control's maximum-connection timer (Timer::MaxConnection, every 50 s): counts
    // connectionTicksLeft down and hangs up when it was already 0, 201 ticks after the connection
    // came up.
    void onMaxConnectionTick();

private:
    enum class Tooltip { No, Yes };
    void show(std::string_view text, Tooltip tooltip = Tooltip::No);
    std::string errorText(std::uint32_t error, std::string_view fallback);
    // The next download after the retry interval; the schedule tick again while running.
    void retryLater();

    DialupService& service_;
    GatewayHost& host_;
    ActivityLog& log_;
    const Clock& clock_;
    GatewayState& state_;
};
