/*
 * Drives the gateway's dial-up connection through a DialupService and reports each step. dial
 * stores a handle only once the service has started the dial. onDialEvent turns the posted
 * progress reports into status texts and timer changes. hangUp releases only the handle kept in
 * GatewayState::rasConnection. That handle is also the sign that a dial of ours is under way, so
 * the time-out, error and maximum-time paths all end through hangUp. show is the one place where
 * texts reach the status line, the tooltip and the log.
 */
#include "engine/control/DialupConnection.h"

#include <new>
#include <thread>

#include "engine/control/SchedulePeriods.h"
#include "engine/control/ScheduleTime.h"

namespace {
constexpr std::string_view kUndefinedDialError = "Undefined RAS Dial Error.";
// States with this bit set, such as 0x2000 (Connected) in connectionStateText, end the dial's
// progress reports.
constexpr std::uint32_t kFinalStateBit = 0x2000;

// Truncates the text to at most `limit` bytes; a shorter text comes back whole.
std::string_view cut(std::string_view text, std::size_t limit) {
    return text.substr(0, limit);
}
}  // namespace

DialupConnection::DialupConnection(DialupService& service, GatewayHost& host, ActivityLog& log,
                                   const Clock& clock, GatewayState& state)
    : service_(service), host_(host), log_(log), clock_(clock), state_(state) {}

std::string_view DialupConnection::connectionStateText(std::uint32_t state) {
    switch (state) {
        case 0:
            return "Opening Port";
        case 1:
            return "Port Opened";
        case 2:
            return "Connecting Device";
        case 3:
            return "Device Connected";
        case 4:
            return "All Device Connected";
        case 5:
            return "Starting Authentication";
        case 6:
            return "Authentication Notify";
        case 7:
            return "Authentication Retry";
        case 8:
            return "Callback Requested";
        case 9:
            return "Change Password Requested";
        case 10:
            return "Projecttion Phase Started";
        case 11:
            return "Link Speed Calculation";
        case 12:
            return "Authentication Acknowledged";
        case 13:
            return "Reauthenticatation Started";
        case 14:
            return "Authenticated";
        case 15:
            return "Preparation For Callback";
        case 16:
            return "Waiting For Modem Reset";
        case 17:
            return "Waiting For Callback";
        case 0x1000:
            return "Interactive";
        case 0x1001:
            return "Retry Authentication";
        case 0x1002:
            return "Callback Set By Caller";
        case 0x1003:
            return "Password Expired";
        case 0x2000:
            return "Connected";
        case 0x2001:
            return "Disconnected";
        default:
            return "Undefined Error Code";
    }
}

void DialupConnection::show(std::string_view text, Tooltip tooltip) {
    // A snapshot of the configuration gives the entry and user logged with each text.
    std::shared_ptr<const ConfigRecord> config = state_.config();
    host_.setStatusText(GatewayHost::StatusLine::Pop3, text);
    if (tooltip == Tooltip::Yes) host_.setTooltip(text);
    log_.WritePop3Log("DUN", config->dialupEntry.view(), config->dialupUser.view(), text);
}

std::string DialupConnection::errorText(std::uint32_t error, std::string_view fallback) {
    std::string text;
    // Uses the service's own text when it has one for the code, else the fallback.
    if (!service_.errorText(error, text)) text = fallback;
    return text;
}

void DialupConnection::retryLater() {
    state_.nextRunTime = ScheduleTime::after(clock_, state_.config()->retryInterval);
    if (state_.running) host_.setTimer(GatewayHost::Timer::Schedule, SchedulePeriods::kTick);
}

bool DialupConnection::dial() {
    // Cleared before dialling, so onDialEvent drops reports until this dial's handle is stored
    // below.
    state_.rasConnection = 0;
    std::shared_ptr<const ConfigRecord> config = state_.config();
    DialupService::DialParameters parameters{
        std::string(cut(config->dialupEntry.view(), kMaxEntryName)),
        std::string(cut(config->dialupUser.view(), kMaxUserName)),
        std::string(cut(config->dialupPassword.view(), kMaxPassword)),
        std::string(cut(config->dialupDomain.view(), kMaxDomain))};

    // The callback captures the host, not this object, and only posts the report. onDialEvent then
    // runs when the host's thread handles the message.
    GatewayHost& host = host_;
    DialupService::Handle handle = 0;
    std::uint32_t error = service_.dial(
        parameters,
        [&host](std::uint32_t state, std::uint32_t code) {
            host.postMessage(GatewayHost::Message::DialupEvent, state, code);
        },
        handle);
    if (error != DialupService::kSuccess) {
        // Error 5 shows as "RAS Dial error - 5-" followed by the service's text or the fallback.
        show("RAS Dial error - " + std::to_string(static_cast<long>(error)) + "-" +
             errorText(error, kUndefinedDialError));
        retryLater();
        return false;
    }
    state_.rasConnection = handle;
    show("Started dialup connection", Tooltip::Yes);
    host_.setTimer(GatewayHost::Timer::DialTimeout, SchedulePeriods::kDialTimeout);
    return true;
}

void DialupConnection::onDialEvent(std::uint32_t state, std::uint32_t error) {
    // No handle means a report from a dial that was already hung up or abandoned.
    if (state_.rasConnection == 0) return;
    if (error != DialupService::kSuccess) {
        show("RAS Dial error - " + errorText(error, kUndefinedDialError));
        host_.killTimer(GatewayHost::Timer::DialTimeout);
        // Sets the next run before hanging up, and re-arms the schedule tick afterwards only while
        // running.
        state_.nextRunTime = ScheduleTime::after(clock_, state_.config()->retryInterval);
        hangUp();
        if (state_.running) host_.setTimer(GatewayHost::Timer::Schedule, SchedulePeriods::kTick);
    } else if ((state & kFinalStateBit) != 0) {
        host_.postMessage(GatewayHost::Message::Connected, 0, 0);
        host_.killTimer(GatewayHost::Timer::DialTimeout);
        show("Connected to internet", Tooltip::Yes);
        // The countdown starts only now, after the dial time-out has been killed.
        host_.setTimer(GatewayHost::Timer::MaxConnection, SchedulePeriods::kMaxConnectionTick);
        state_.connectionTicksLeft = SchedulePeriods::kMaxConnectionTicks;
    } else {
        show(connectionStateText(state), Tooltip::Yes);
    }
}

void DialupConnection::onDialTimeout() {
    show("Terminating Dialup connection on timeout");
    host_.killTimer(GatewayHost::Timer::DialTimeout);
    state_.nextRunTime = ScheduleTime::after(clock_, state_.config()->retryInterval);
    hangUp();
    host_.setTimer(GatewayHost::Timer::Schedule, SchedulePeriods::kTick);
}

void DialupConnection::onMaxConnectionTick() {
    // fetch_sub returns the value before the decrement. Starting from 2, the first two ticks see 2
    // and 1 and return; the third sees 0 and hangs up. That is one tick more than the starting
    // value.
    if (state_.connectionTicksLeft.fetch_sub(1) != 0) return;
    log_.WritePop3Log("DUN", "", "SYSTEM", "Max connection time reached");
    host_.killTimer(GatewayHost::Timer::MaxConnection);
    // Undoes the decrement that found 0.
    state_.connectionTicksLeft = 0;
    hangUp();
}

void DialupConnection::hangUp() {
    // Taking the handle first means that of two threads hanging up at once only one does.
    DialupService::Handle handle = state_.rasConnection.exchange(0);
    // Zero means there is nothing of ours to hang up, or another thread already took the handle.
    if (handle == 0) return;
    std::uint32_t error = service_.hangUp(handle);
    if (error != DialupService::kSuccess) {
        show(errorText(error, "Undefined RAS HangUp Error (" +
                                  std::to_string(static_cast<long>(error)) + ")."));
    }
    std::uint32_t ignored = 0;
    // Polls, yielding, until the service no longer knows the handle, and only then returns. This
    // blocks the calling thread.
    while (service_.connectStatus(handle, ignored) != DialupService::kErrorInvalidHandle)
        std::this_thread::yield();
    show("Disconnected dialup connection");
}

int DialupConnection::countActiveConnections() {
    std::vector<DialupService::ConnectionInfo> buffer;
    try {
        // Starts with one entry. When that is too small, the service reports the needed number in
        // `count`, and the second call uses a buffer of that size.
        buffer.resize(1);
    } catch (const std::bad_alloc&) {
        show("Unable to allocate memory for checking Internet connection");
        return 0;
    }
    std::size_t count = 0;
    std::uint32_t error = service_.enumConnections(buffer, count);
    if (error == DialupService::kErrorBufferTooSmall) {
        try {
            buffer.resize(count);
        } catch (const std::bad_alloc&) {
            show("Not enough memory to check internet connection");
            return 0;
        }
        // A failure of the second call returns 0 without a status text.
        if (service_.enumConnections(buffer, count) != DialupService::kSuccess) return 0;
        return static_cast<int>(count);
    }
    if (error != DialupService::kSuccess) {
        show(errorText(error, kUndefinedDialError));
        return 0;
    }
    return static_cast<int>(count);
}

std::vector<std::string> DialupConnection::listEntries() {
    std::vector<std::string> entries;
    try {
        entries.resize(1);
        std::size_t count = 0;
        std::uint32_t error = service_.enumEntries(entries, count);
        if (error == DialupService::kErrorBufferTooSmall) {
            // Sized to the count the first call reported, then cut to the count the second call
            // returns.
            entries.assign(count, std::string());
            error = service_.enumEntries(entries, count);
        }
        if (error != DialupService::kSuccess) return {};
        entries.resize(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return entries;
}
