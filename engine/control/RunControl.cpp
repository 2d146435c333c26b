/*
 * Drives the gateway's schedule from the host's user-interface thread. start loads the
 * configuration and arms the schedule and upload timers. Each due schedule tick connects by LAN,
 * manual dialer or dial-up, and the resulting Connected or StartUpload message launches a POP3 or
 * SMTP worker thread, which at its end re-arms its timer or posts RunStopped. mutex_ guards
 * active_, pop3Set_, smtpSet_ and the abandoned flags between the UI thread and the workers, while
 * endedMutex_ with ended_ tracks only whether each thread has finished. finishStop completes a
 * stop once both set flags are clear.
 */
#include "engine/control/RunControl.h"

#include <system_error>

#include "engine/control/DownloadRound.h"
#include "engine/control/PrepareRun.h"
#include "engine/control/SchedulePeriods.h"
#include "engine/control/ScheduleTime.h"

using Button = GatewayHost::Button;
using StatusLine = GatewayHost::StatusLine;
using Timer = GatewayHost::Timer;
using Message = GatewayHost::Message;

RunControl::RunControl(GatewayHost& host, ActivityLog& log, const Clock& clock,
                       std::shared_ptr<GatewayState> state, std::shared_ptr<GatewayWorkers> workers,
                       DialupConnection& dialup)
    : host_(host),
      log_(log),
      clock_(clock),
      state_(std::move(state)),
      workers_(std::move(workers)),
      dialup_(dialup) {
    // Both are cleared so the gateway starts stopped, with no dial-up connection of its own.
    state_->rasConnection = 0;
    state_->running = 0;
    host_.setButtonEnabled(Button::DownloadNow, false);
}

RunControl::~RunControl() {
    {
        MutexLock lock(mutex_);
        // Both workers are marked abandoned under the lock, so their ends skip the host, and then
        // their connections are aborted so that blocked steps return before the joins.
        state_->running = 0;
        pop3_.abandoned = true;
        smtp_.abandoned = true;
    }
    state_->pop3Connection.abort();
    state_->smtpConnection.abort();
    if (pop3_.thread.joinable()) pop3_.thread.join();
    if (smtp_.thread.joinable()) smtp_.thread.join();
}

bool RunControl::isActive() const {
    MutexLock lock(mutex_);
    return active_;
}

bool RunControl::workersIdle() const {
    MutexLock lock(mutex_);
    return !pop3Set_ && !smtpSet_;
}

bool RunControl::waitForWorkersToEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MutexLock lock(endedMutex_);
    // Each wake rechecks both finished flags; on reaching the deadline, the result is whether both
    // finished by then.
    while (!pop3_.finished || !smtp_.finished) {
        if (!lock.waitUntil(ended_, deadline)) return pop3_.finished && smtp_.finished;
    }
    return true;
}

void RunControl::workerReleased(Timer timer, std::chrono::milliseconds period) {
    // At a worker's end, while running, its timer is re-armed for the next cycle; after a stop
    // request, RunStopped is posted with lParam 1 so finishStop also kills the stop time-out.
    if (state_->running != 0)
        host_.setTimer(timer, period);
    else
        host_.postMessage(Message::RunStopped, 0, 1);
}

void RunControl::disarmMaxConnection() {
    if (state_->connectionTicksLeft != 0) {
        state_->connectionTicksLeft = 0;
        host_.killTimer(Timer::MaxConnection);
    }
}

void RunControl::workerEnded(Worker& worker) {
    {
        MutexLock lock(endedMutex_);
        // finished is set under endedMutex_, so a waiter cannot miss it between its check and its
        // wait.
        worker.finished = true;
    }
    ended_.notify_all();
}

void RunControl::showPop3(std::string_view text, Tooltip tooltip) {
    host_.setStatusText(StatusLine::Pop3, text);
    if (tooltip == Tooltip::Yes) host_.setTooltip(text);
}

void RunControl::logPop3(std::string_view text) {
    log_.WritePop3Log("POP3", "", "", text);
}

void RunControl::startStopClicked() {
    if (isActive())
        requestStop();
    else
        start();
}

void RunControl::start() {
    MutexLock lock(mutex_);
    if (active_) return;
    auto config = std::make_shared<ConfigRecord>();
    if (!prepareRun(state_->workFolder, log_, *config)) {
        host_.setTooltip("VelquorinMail - Configuration not defined");
        // The lock is released before the notice, because showNotice is never called while run
        // control holds its lock.
        lock.unlock();
        host_.showNotice("Unable to read the configuration file");
        return;
    }
    state_->setConfig(config);
    // Setting the next run time to now makes the first tick due at once, so a run downloads right
    // after Start.
    state_->nextRunTime = ScheduleTime::now(clock_);
    host_.setTimer(Timer::Schedule, SchedulePeriods::kTick);
    host_.setTimer(Timer::Upload, SchedulePeriods::kUpload);
    host_.setButtonEnabled(Button::Configure, false);
    host_.setStartStopText("&Stop");
    active_ = true;
    state_->running = 1;
    pop3Set_ = false;
    smtpSet_ = false;
    host_.setButtonEnabled(Button::Exit, false);
    host_.setTooltip("VelquorinMail - Running");
    state_->setSmtpAddress(SmtpServerAddress::parse(config->smtpServer.view()));
    host_.runStarted();
}

void RunControl::downloadNow() {
    MutexLock lock(mutex_);
    host_.killTimer(Timer::Schedule);
    // Setting the next run time to now and re-arming with the short period makes the next tick due
    // and start the connection.
    state_->nextRunTime = ScheduleTime::now(clock_);
    host_.setTimer(Timer::Schedule, SchedulePeriods::kDownloadNow);
}

void RunControl::onTimer(Timer id) {
    MutexLock lock(mutex_);
    switch (id) {
        case Timer::Schedule:
            tick();
            break;
        case Timer::DialTimeout:
            dialup_.onDialTimeout();
            break;
        case Timer::Upload:
            host_.killTimer(Timer::Upload);
            host_.postMessage(Message::StartUpload, 0, 0);
            break;
        case Timer::StopTimeout:
            stopTimeout();
            break;
        case Timer::MaxConnection:
            dialup_.onMaxConnectionTick();
            break;
    }
}

void RunControl::tick() {
    host_.killTimer(Timer::Schedule);
    state_->connectionTicksLeft = 0;
    // A tick armed just before a stop must not start a download after it.
    if (state_->running == 0) return;

    // Before the due time, the tick shows that time, ticks again and enables Download now; at or
    // after it, Download now is disabled while a connection is sought.
    if (ScheduleTime::isBefore(ScheduleTime::now(clock_), state_->nextRunTime)) {
        showPop3("Next download at " + ScheduleTime::clockText(state_->nextRunTime), Tooltip::Yes);
        host_.setTimer(Timer::Schedule, SchedulePeriods::kTick);
        host_.setButtonEnabled(Button::DownloadNow, true);
        return;
    }
    host_.setButtonEnabled(Button::DownloadNow, false);
    switch (state_->config()->effectiveConnectionType()) {
        case ConnectionType::Lan:
            host_.postMessage(Message::Connected, 0, 0);
            break;
        case ConnectionType::ManualDialer:
            // With a manual dialer, any active dial-up connection counts as online; with none, the
            // tick waits one tick period and checks again.
            if (dialup_.countActiveConnections() != 0) {
                host_.postMessage(Message::Connected, 0, 0);
            } else {
                showPop3("Waiting for internet connection", Tooltip::Yes);
                host_.setTimer(Timer::Schedule, SchedulePeriods::kTick);
            }
            break;
        case ConnectionType::DialUp:
            host_.postMessage(Message::Dial, 0, 0);
            break;
    }
}

bool RunControl::onMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case Message::Dial: {
            MutexLock lock(mutex_);
            // A dial that cannot start is shown and retried by the dial-up connection itself.
            if (state_->running != 0) (void)dialup_.dial();
            return true;
        }
        case Message::Connected: {
            MutexLock lock(mutex_);
            startPop3Worker();
            return true;
        }
        case Message::StartUpload: {
            MutexLock lock(mutex_);
            startSmtpWorker();
            return true;
        }
        case Message::RunStopped:
            onRunStopped(lParam);
            return true;
        case Message::DialupEvent: {
            MutexLock lock(mutex_);
            dialup_.onDialEvent(static_cast<std::uint32_t>(wParam),
                                static_cast<std::uint32_t>(lParam));
            return true;
        }
        case Message::TrayNotify:
        case Message::ShowMain:
            return false;
    }
    return false;
}

bool RunControl::launch(Worker& worker, bool& set, ActiveConnection& connection,
                        void (RunControl::*body)(), std::string& failure) {
    if (worker.thread.joinable()) {
        // A worker given up by the stop time-out may still be finishing its last step; only
        // one thread of each kind ever runs. One that ended normally is past its last use of
        // this object, so joining it takes no time.
        if (worker.abandoned && !worker.finished) {
            failure = "the previous thread has not ended yet";
            return false;
        }
        worker.thread.join();
    }
    // No thread uses the connection now, so the abort of an earlier stop can be forgotten.
    connection.reset();
    worker.finished = false;
    worker.abandoned = false;
    try {
        worker.thread = std::thread(body, this);
    } catch (const std::system_error& error) {
        // A thread that never started is marked finished, so no wait is left pending on it.
        worker.finished = true;
        failure = error.what();
        return false;
    }
    set = true;
    return true;
}

void RunControl::startPop3Worker() {
    // A connection reported after the run stopped, or twice, starts nothing.
    if (state_->running == 0 || pop3Set_) return;
    std::string failure;
    if (launch(pop3_, pop3Set_, state_->pop3Connection, &RunControl::pop3Worker, failure)) return;

    // No worker will end this download: end it here and wait for the retry.
    std::string text = "Unable to start downloading (" + failure + ")";
    showPop3(text, Tooltip::Yes);
    logPop3(text);
    // The retry interval, not the check interval, sets the next due time, and the line is hung up
    // as it would be at the end of a download.
    state_->nextRunTime = ScheduleTime::after(clock_, state_->config()->retryInterval);
    dialup_.hangUp();
    disarmMaxConnection();
    if (state_->running != 0) host_.setTimer(Timer::Schedule, SchedulePeriods::kTick);
}

void RunControl::startSmtpWorker() {
    if (state_->running == 0 || smtpSet_) return;
    std::string failure;
    if (launch(smtp_, smtpSet_, state_->smtpConnection, &RunControl::smtpWorker, failure)) return;

    std::string text = "Unable to start uploading (" + failure + ")";
    host_.setStatusText(StatusLine::Smtp, text);
    log_.WriteSmtpLog("SMTP", "", "", text);
    host_.setTimer(Timer::Upload, SchedulePeriods::kUpload);
}

void RunControl::pop3Worker() {
    showPop3("Start downloading", Tooltip::No);
    logPop3("Start downloading");
    // The flag is cleared before the round so that it reflects this round alone; sessions set it
    // on failure.
    state_->downloadError = 0;
    std::shared_ptr<const ConfigRecord> config = state_->config();
    downloadEveryActiveMailbox(*workers_, *config,
                               [this] { return state_->running == 0 || pop3_.abandoned; });

    // A worker that has been given up skips its whole end (status, next time, hang-up and timers),
    // which then belongs to the stop.
    if (!pop3_.abandoned) {
        const bool failed = state_->downloadError != 0;
        std::string_view text =
            failed ? "Finished downloading with error(s)" : "Finished downloading";
        showPop3(text, Tooltip::Yes);
        logPop3(text);
        state_->nextRunTime =
            ScheduleTime::after(clock_, failed ? config->retryInterval : config->checkInterval);
        dialup_.hangUp();

        MutexLock lock(mutex_);
        // abandoned is checked again under the lock, because the stop time-out may have set it
        // while the hang-up ran without the lock.
        if (!pop3_.abandoned) {
            disarmMaxConnection();
            pop3Set_ = false;
            workerReleased(Timer::Schedule, SchedulePeriods::kTick);
        }
    }
    // finished is set last, after every use of this object's state, so that launch and the
    // destructor can join the thread.
    workerEnded(pop3_);
}

void RunControl::smtpWorker() {
    workers_->uploadSpool();
    {
        MutexLock lock(mutex_);
        if (!smtp_.abandoned) {
            smtpSet_ = false;
            workerReleased(Timer::Upload, SchedulePeriods::kUpload);
        }
    }
    workerEnded(smtp_);
}

void RunControl::requestStop() {
    MutexLock lock(mutex_);
    host_.setButtonEnabled(Button::DownloadNow, false);
    // With no worker running, the stop completes at once through RunStopped, with lParam 0 because
    // no stop time-out is armed.
    if (!pop3Set_ && !smtpSet_) {
        host_.postMessage(Message::RunStopped, 0, 0);
        return;
    }
    std::string_view question = pop3Set_ ? "Pop3 downloading is in progress.Abort?"
                                         : "Smtp uploading is in progress.Abort?";
    // The lock is released for the question, since askYesNo must never be called while it is held.
    lock.unlock();
    if (!host_.askYesNo(question)) return;
    lock.lock();
    // The workers may have ended while the question was open; then nothing is left to wait for.
    if (!pop3Set_ && !smtpSet_) {
        host_.postMessage(Message::RunStopped, 0, 0);
        return;
    }
    // Start/Stop stays disabled until the stop completes; the stop time-out bounds the wait for
    // the workers, which see running at 0 between steps.
    host_.setButtonEnabled(Button::StartStop, false);
    host_.setTimer(Timer::StopTimeout, SchedulePeriods::kStopTimeout);
    state_->running = 0;
    host_.setTooltip("VelquorinMail - Stopping in progress");
}

void RunControl::onRunStopped(std::intptr_t lParam) {
    MutexLock lock(mutex_);
    finishStop(lParam);
}

void RunControl::finishStop(std::intptr_t lParam) {
    if (pop3Set_ || smtpSet_) return;  // the other worker's message completes the stop
    disarmMaxConnection();
    // Only a worker's own end (lParam 1) kills the stop time-out here: the other posts come either
    // before it was armed or from the time-out itself, which has already killed it.
    if (lParam != 0) host_.killTimer(Timer::StopTimeout);
    // When this program made a dial-up connection, its dial timer is killed and the line is hung
    // up; otherwise the pending schedule tick is killed.
    if (state_->rasConnection != 0) {
        host_.killTimer(Timer::DialTimeout);
        dialup_.hangUp();
    } else {
        host_.killTimer(Timer::Schedule);
    }
    host_.killTimer(Timer::Upload);
    host_.setButtonEnabled(Button::Configure, true);
    host_.setStartStopText("&Start");
    active_ = false;
    // running is cleared here as well, for a stop that found no workers and so never cleared it in
    // requestStop.
    state_->running = 0;
    host_.setButtonEnabled(Button::Exit, true);
    host_.setButtonEnabled(Button::StartStop, true);
    host_.setTooltip("VelquorinMail - Not Running");
    host_.runStopped();
}

void RunControl::stopTimeout() {
    host_.killTimer(Timer::StopTimeout);
    if (pop3Set_) {
        // The thread cannot be killed: its open connection is aborted so that it returns at
        // once, and it ends by itself without the usual end of a download.
        pop3_.abandoned = true;
        state_->pop3Connection.abort();
        // Clearing the set flag lets the RunStopped posted below complete the stop at once; a
        // later launch of that kind fails until the given-up thread has finished.
        pop3Set_ = false;
        host_.setStatusText(StatusLine::Pop3, "Pop3 Thread Terminated on timeout");
        logPop3("Pop3 Thread Terminated on timeout");
    }
    if (smtpSet_) {
        smtp_.abandoned = true;
        state_->smtpConnection.abort();
        smtpSet_ = false;
        host_.setStatusText(StatusLine::Smtp, "Smtp Thread Terminated on timeout");
        log_.WriteSmtpLog("SMTP", "", "", "Smtp Thread Terminated on timeout");
    }
    // It is posted with lParam 0 because this path has already killed the stop time-out.
    host_.postMessage(Message::RunStopped, 0, 0);
}
