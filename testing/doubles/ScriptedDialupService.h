// ScriptedDialupService: a DialupService whose answers a test or a demonstration prepares.
//
// It records every call (the dial parameters included), answers with prepared codes, keeps a
// phone book of entry names that both dial and enumEntries use, and reports progress only when
// told to (report(), on the caller's thread, through the callback of the latest dial). A hung-up
// connection reads as present for a prepared number of connectStatus polls before it is gone.
// Thread-safe.
#pragma once

#include <map>
#include <vector>

#include "platform/DialupService.h"
#include "platform/Mutex.h"

class ScriptedDialupService final : public DialupService {
public:
    struct Call {
        std::string operation;  // "dial", "hangUp", "connectStatus", "enumConnections", ...
        Handle handle = 0;
    };

    explicit ScriptedDialupService(std::vector<std::string> phoneBook = {});

    // Preparing answers.
    void setDialResult(std::uint32_t error);
    void setHangUpResult(std::uint32_t error);
    void setStatusPollsBeforeGone(int polls);
    // The connections enumConnections reports (this service's own dial comes on top while it
    // is connected), or an error code it returns instead.
    void setOtherConnections(std::size_t count);
    void setEnumConnectionsResult(std::uint32_t error);
    void setEnumEntriesResult(std::uint32_t error);
    void setErrorText(std::uint32_t error, std::string text);

    // Delivers a progress report of the latest dial through its callback; false without one.
    bool report(std::uint32_t state, std::uint32_t error);

    // What was asked.
    std::vector<Call> calls() const;
    std::size_t callCount(std::string_view operation) const;
    DialParameters lastDial() const;

    std::uint32_t dial(const DialParameters& parameters, ProgressCallback progress,
                       Handle& handle) override;
    std::uint32_t hangUp(Handle handle) override;
    std::uint32_t connectStatus(Handle handle, std::uint32_t& state) override;
    std::uint32_t enumConnections(std::span<ConnectionInfo> buffer, std::size_t& count) override;
    std::uint32_t enumEntries(std::span<std::string> buffer, std::size_t& count) override;
    bool errorText(std::uint32_t error, std::string& text) override;

private:
    mutable Mutex mutex_;
    std::vector<std::string> phoneBook_ GUARDED_BY(mutex_);
    std::uint32_t dialResult_ GUARDED_BY(mutex_) = kSuccess;
    std::uint32_t hangUpResult_ GUARDED_BY(mutex_) = kSuccess;
    int statusPollsBeforeGone_ GUARDED_BY(mutex_) = 0;
    std::size_t otherConnections_ GUARDED_BY(mutex_) = 0;
    std::uint32_t enumConnectionsResult_ GUARDED_BY(mutex_) = kSuccess;
    std::uint32_t enumEntriesResult_ GUARDED_BY(mutex_) = kSuccess;
    std::map<std::uint32_t, std::string> errorTexts_ GUARDED_BY(mutex_);

    std::vector<Call> calls_ GUARDED_BY(mutex_);
    DialParameters lastDial_ GUARDED_BY(mutex_);
    ProgressCallback progress_ GUARDED_BY(mutex_);
    Handle nextHandle_ GUARDED_BY(mutex_) = 0x51;
    Handle dialled_ GUARDED_BY(mutex_) =
        0;  // the connection of the latest dial until it is hung up
    std::uint32_t dialState_ GUARDED_BY(mutex_) = kStateOpenPort;
    std::map<Handle, int> hungUp_
        GUARDED_BY(mutex_);  // polls left before a hung-up connection is gone
};
