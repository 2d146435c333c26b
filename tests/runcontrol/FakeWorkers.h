// FakeWorkers: GatewayWorkers whose steps a test scripts: return at once (optionally setting
// downloadError for chosen slots), hold until the test releases them, or block in a real
// connection to a silent server on 127.0.0.1 until run control aborts it, optionally staying
// stuck after that (a worker that does not end).
//
// Records the slots downloaded and the passes made; the test can wait until a step is entered.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/control/GatewayState.h"
#include "engine/control/GatewayWorkers.h"
#include "engine/flow/ActiveConnection.h"
#include "protocol/VqProtocolClient.h"
#include "testing/doubles/RecordingHost.h"
#include "testing/doubles/SilentServer.h"

class FakeWorkers : public GatewayWorkers {
public:
    enum class Step {
        Return,          // returns at once
        Hold,            // waits until released
        Silent,          // blocks receiving from the silent server until aborted
        SilentThenHold,  // as Silent, then waits until released, whatever run control did
    };

    explicit FakeWorkers(std::shared_ptr<GatewayState> state) : state_(std::move(state)) {}

    void setDownloadStep(Step step) {
        set([&] { downloadStep_ = step; });
    }
    void setUploadStep(Step step) {
        set([&] { uploadStep_ = step; });
    }
    void failSlots(std::set<int> slots) {
        set([&] { failingSlots_ = std::move(slots); });
    }
    // Lets the held downloads, the held uploads or both (now and later) return.
    void releaseDownloads() {
        set([&] { downloadsReleased_ = true; });
    }
    void releaseUploads() {
        set([&] { uploadsReleased_ = true; });
    }
    void releaseAll() {
        set([&] { downloadsReleased_ = uploadsReleased_ = true; });
    }

    std::vector<int> slots() const {
        std::lock_guard lock(mutex_);
        return slots_;
    }
    int uploads() const {
        std::lock_guard lock(mutex_);
        return uploads_;
    }
    // Steps that ended, and the error each silent receive returned with.
    int stepsEnded() const {
        std::lock_guard lock(mutex_);
        return stepsEnded_;
    }
    std::vector<int> abortErrors() const {
        std::lock_guard lock(mutex_);
        return abortErrors_;
    }

    // Waits until `count` steps have been entered (downloads and uploads together).
    bool waitForEntered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, RecordingHost::kPatience, [&] { return entered_ >= count; });
    }
    // Waits until `count` steps are connected to the silent server (and so about to block).
    bool waitForBlocked(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, RecordingHost::kPatience, [&] { return blocked_ >= count; });
    }
    bool waitForEnded(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, RecordingHost::kPatience,
                                 [&] { return stepsEnded_ >= count; });
    }

    void downloadMailbox(int slot) override {
        Step step;
        set([&] {
            slots_.push_back(slot);
            ++entered_;
            step = downloadStep_;
            if (failingSlots_.count(slot) != 0) state_->downloadError = 1;
        });
        run(step, state_->pop3Connection, downloadsReleased_);
    }

    void uploadSpool() override {
        Step step;
        set([&] {
            ++uploads_;
            ++entered_;
            step = uploadStep_;
        });
        run(step, state_->smtpConnection, uploadsReleased_);
    }

    std::uint16_t silentPort() const { return server_.port(); }

private:
    template <typename Change>
    void set(Change apply) {
        {
            std::lock_guard lock(mutex_);
            apply();
        }
        changed_.notify_all();
    }

    void run(Step step, ActiveConnection& connection, const bool& released) {
        if (step == Step::Silent || step == Step::SilentThenHold) {
            VqProtocolClient client;
            ActiveConnection::Attachment attachment(connection, client);
            char buffer[64];
            if (client.Open("127.0.0.1", server_.port(), "") == 0) {
                set([&] { ++blocked_; });
                client.Receive(buffer, sizeof buffer);
            }
            set([&] { abortErrors_.push_back(client.ErrorCode()); });
        }
        if (step == Step::Hold || step == Step::SilentThenHold) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return released; });
        }
        set([&] { ++stepsEnded_; });
    }

    const std::shared_ptr<GatewayState> state_;
    SilentServer server_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Step downloadStep_ = Step::Return;
    Step uploadStep_ = Step::Return;
    std::set<int> failingSlots_;
    bool downloadsReleased_ = false;
    bool uploadsReleased_ = false;
    std::vector<int> slots_;
    int uploads_ = 0;
    int entered_ = 0;
    int blocked_ = 0;
    int stepsEnded_ = 0;
    std::vector<int> abortErrors_;
};
