// SchedulePeriods: how long the gateway's timers run, named once for run control and the dial-up
// connection.
#pragma once

#include <chrono>

namespace SchedulePeriods {

using std::chrono::milliseconds;

// The schedule tick: checks whether the next download is due.
inline constexpr milliseconds kTick{2000};
// Download Now: the tick comes almost at once.
inline constexpr milliseconds kDownloadNow{10};
// The upload restart, counted from the end of the previous pass.
inline constexpr milliseconds kUpload{10000};
// How long a stop waits for the workers before it aborts their connections.
inline constexpr milliseconds kStopTimeout{60000};
// How long a dial may take until the connection is up.
inline constexpr milliseconds kDialTimeout{45000};
// The maximum-connection countdown: one tick every 50 s; the connection is hung up at the tick
// after kMaxConnectionTicks, 201 ticks (10050 s) after it came up.
inline constexpr milliseconds kMaxConnectionTick{50000};
inline constexpr int kMaxConnectionTicks = 200;

}  // namespace SchedulePeriods
