/*
 * Runs one download of a mailbox slot, or one upload of the spool, on the calling thread. Each
 * step takes a snapshot of the configuration and a stop flag that follows the shared running
 * state. It then builds a context of references to state held here and calls the engine function.
 * A missing configuration ends the step at once.
 */
#include "engine/MailGatewayWorkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/DownloadContext.h"
#include "engine/DownloadMailbox.h"
#include "engine/SmtpUpload.h"
#include "engine/UploadContext.h"

namespace {

// A stop flag for one step that follows GatewayState::running until the step ends.
class RunningFlag {
public:
    // The flag starts from running, and a follower thread checks running every 50 ms, clearing the
    // flag once it reads 0. The wait's predicate is always false, so the wait returns only on
    // timeout or on a stop request from the jthread destructor.
    explicit RunningFlag(const GatewayState& state)
        : flag_(state.running != 0), follower_([this, &state](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              while (flag_ && !stop.stop_requested()) {
                  wake.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
                  if (state.running == 0) flag_ = false;
              }
          }) {}

    std::atomic<bool>& flag() { return flag_; }

private:
    // Declared before follower_, so the flag is initialised before the thread that reads it
    // starts.
    std::atomic<bool> flag_;
    std::jthread follower_;  // last: stopped and joined before flag_ goes
};

}  // namespace

MailGatewayWorkers::MailGatewayWorkers(std::shared_ptr<GatewayState> state, GatewayWindow& window,
                                       ActivityLog& log, VqTlsOptions tlsOptions)
    : state_(std::move(state)), window_(window), log_(log), tlsOptions_(std::move(tlsOptions)) {}

void MailGatewayWorkers::downloadMailbox(int slot) {
    std::shared_ptr<const ConfigRecord> config = state_->config();
    if (!config) return;
    // running must outlive the context, which holds a reference to its flag.
    RunningFlag running(*state_);
    std::atomic<bool> failed = false;
    DownloadContext context{*config, state_->workFolder,     running.flag(), failed, window_,
                            log_,    state_->pop3Connection, tlsOptions_};
    DownloadMailbox(context, slot);
    // A failure sets downloadError to 1; a success leaves an earlier error in place.
    if (failed) state_->downloadError = 1;
}

void MailGatewayWorkers::uploadSpool() {
    std::shared_ptr<const ConfigRecord> config = state_->config();
    if (!config) return;
    SmtpServerAddress address = state_->smtpAddress();
    RunningFlag running(*state_);
    UploadContext context{std::string(config->smtpServer.view()),
                          address.host,
                          address.port,
                          state_->workFolder,
                          running.flag(),
                          window_,
                          log_,
                          state_->smtpConnection};
    UploadSpool(context);
}
