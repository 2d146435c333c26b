/*
 * Imitates a dial-up service from state a test prepares. The setters store result codes under one
 * mutex, and each service call is logged before it answers from that state. A successful dial
 * takes the next handle, becomes the current connection and keeps its progress callback, which
 * report() then drives. hangUp() drops the callback and starts a countdown of connectStatus polls
 * after which the handle is invalid.
 */
#include "testing/doubles/ScriptedDialupService.h"

#include <algorithm>

ScriptedDialupService::ScriptedDialupService(std::vector<std::string> phoneBook)
    : phoneBook_(std::move(phoneBook)) {}

void ScriptedDialupService::setDialResult(std::uint32_t error) {
    MutexLock lock(mutex_);
    dialResult_ = error;
}

void ScriptedDialupService::setHangUpResult(std::uint32_t error) {
    MutexLock lock(mutex_);
    hangUpResult_ = error;
}

void ScriptedDialupService::setStatusPollsBeforeGone(int polls) {
    MutexLock lock(mutex_);
    statusPollsBeforeGone_ = polls;
}

void ScriptedDialupService::setOtherConnections(std::size_t count) {
    MutexLock lock(mutex_);
    otherConnections_ = count;
}

void ScriptedDialupService::setEnumConnectionsResult(std::uint32_t error) {
    MutexLock lock(mutex_);
    enumConnectionsResult_ = error;
}

void ScriptedDialupService::setEnumEntriesResult(std::uint32_t error) {
    MutexLock lock(mutex_);
    enumEntriesResult_ = error;
}

void ScriptedDialupService::setErrorText(std::uint32_t error, std::string text) {
    MutexLock lock(mutex_);
    errorTexts_[error] = std::move(text);
}

bool ScriptedDialupService::report(std::uint32_t state, std::uint32_t error) {
    ProgressCallback progress;
    {
        // The callback is copied under the lock but called after releasing it, so it may call back
        // into the service without deadlocking. Only error-free reports change the current
        // connection's state.
        MutexLock lock(mutex_);
        if (!progress_) return false;
        progress = progress_;
        if (dialled_ != 0 && error == kSuccess) dialState_ = state;
    }
    progress(state, error);
    return true;
}

std::vector<ScriptedDialupService::Call> ScriptedDialupService::calls() const {
    MutexLock lock(mutex_);
    return calls_;
}

std::size_t ScriptedDialupService::callCount(std::string_view operation) const {
    MutexLock lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(),
                      [&](const Call& call) { return call.operation == operation; }));
}

DialupService::DialParameters ScriptedDialupService::lastDial() const {
    MutexLock lock(mutex_);
    return lastDial_;
}

std::uint32_t ScriptedDialupService::dial(const DialParameters& parameters,
                                          ProgressCallback progress, Handle& handle) {
    MutexLock lock(mutex_);
    // Recorded before any check, so failing dials count too; a failed dial leaves handle at 0.
    calls_.push_back({"dial", 0});
    lastDial_ = parameters;
    handle = 0;
    // An entry missing from the phone book fails before the prepared dial result is consulted.
    if (std::find(phoneBook_.begin(), phoneBook_.end(), parameters.entry) == phoneBook_.end())
        return kErrorEntryNotFound;
    if (dialResult_ != kSuccess) return dialResult_;
    // Handles count up by one per successful dial.
    handle = nextHandle_++;
    dialled_ = handle;
    dialState_ = kStateOpenPort;
    progress_ = std::move(progress);
    return kSuccess;
}

std::uint32_t ScriptedDialupService::hangUp(Handle handle) {
    MutexLock lock(mutex_);
    calls_.push_back({"hangUp", handle});
    // Hanging up an older or unknown handle leaves the current dial alone but still starts that
    // handle's countdown.
    if (handle == dialled_) {
        dialled_ = 0;
        progress_ = nullptr;
    }
    hungUp_[handle] = statusPollsBeforeGone_;
    return hangUpResult_;
}

std::uint32_t ScriptedDialupService::connectStatus(Handle handle, std::uint32_t& state) {
    MutexLock lock(mutex_);
    calls_.push_back({"connectStatus", handle});
    // dialled_ is 0 when nothing is dialled, so handle 0 never matches it.
    if (handle != 0 && handle == dialled_) {
        state = dialState_;
        return kSuccess;
    }
    auto it = hungUp_.find(handle);
    // With setStatusPollsBeforeGone(2), two polls after hangUp report disconnected and the third
    // returns invalid handle. The default of 0 makes the handle invalid at once.
    if (it == hungUp_.end() || it->second <= 0) return kErrorInvalidHandle;
    --it->second;
    state = kStateDisconnected;
    return kSuccess;
}

std::uint32_t ScriptedDialupService::enumConnections(std::span<ConnectionInfo> buffer,
                                                     std::size_t& count) {
    MutexLock lock(mutex_);
    calls_.push_back({"enumConnections", 0});
    if (enumConnectionsResult_ != kSuccess) return enumConnectionsResult_;
    const bool ownUp = dialled_ != 0 && dialState_ == kStateConnected;
    // count is set before the size check so the caller learns the size it needs. Two others plus
    // an own connected dial give 3, so a buffer of 2 gets kErrorBufferTooSmall.
    count = otherConnections_ + (ownUp ? 1 : 0);
    if (count > buffer.size()) return kErrorBufferTooSmall;
    for (std::size_t i = 0; i < otherConnections_; ++i)
        buffer[i] = ConnectionInfo{0, "ppp" + std::to_string(i)};
    // The own connection comes last, after the others, which all carry handle 0.
    if (ownUp) buffer[otherConnections_] = ConnectionInfo{dialled_, "ppp-dialled"};
    return kSuccess;
}

std::uint32_t ScriptedDialupService::enumEntries(std::span<std::string> buffer,
                                                 std::size_t& count) {
    MutexLock lock(mutex_);
    calls_.push_back({"enumEntries", 0});
    if (enumEntriesResult_ != kSuccess) return enumEntriesResult_;
    count = phoneBook_.size();
    if (count > buffer.size()) return kErrorBufferTooSmall;
    std::copy(phoneBook_.begin(), phoneBook_.end(), buffer.begin());
    return kSuccess;
}

bool ScriptedDialupService::errorText(std::uint32_t error, std::string& text) {
    MutexLock lock(mutex_);
    calls_.push_back({"errorText", 0});
    auto it = errorTexts_.find(error);
    // An unknown code returns false and leaves text untouched.
    if (it == errorTexts_.end()) return false;
    text = it->second;
    return true;
}
