/*
 * Runs one download-then-upload pass and turns its outcome into an exit status. Both constructors
 * build the loop, host, log and gateway in member order, then call attach(), which routes the
 * host's posted messages to onMessage() and marks the gateway running. run() reads the
 * configuration, obtains the connection, downloads, hangs up, uploads and then compares spool
 * scans. Only a dial drives the loop, through waitForDial(), which returns once onMessage() or
 * onTimer() has called endDial(). requestStop() clears the running flag that run() and the
 * download's stop test read, and quits the loop.
 */
#include "apps/daemon/OnceRun.h"

#include "apps/common/ConfigReadFailure.h"
#include "engine/control/DownloadRound.h"
#include "engine/control/PrepareRun.h"
#include "engine/health/SpoolScan.h"

using Message = GatewayHost::Message;
using Timer = GatewayHost::Timer;
using StatusLine = GatewayHost::StatusLine;

// The initialisers follow the member order: host_ needs loop_, log_ needs host_, and gateway_
// needs both.
OnceRun::OnceRun(WorkFolder folder, std::ostream& out, const Clock& clock)
    : loop_([this](int id) { onTimer(static_cast<Timer>(id)); }),
      host_(loop_, out),
      log_(folder, clock, &host_),
      gateway_(host_, log_, clock, folder) {
    attach();
}

OnceRun::OnceRun(WorkFolder folder, std::ostream& out, const Clock& clock,
                 std::unique_ptr<DialupService> dialupService,
                 const Gateway::WorkersFactory& makeWorkers)
    : loop_([this](int id) { onTimer(static_cast<Timer>(id)); }),
      host_(loop_, out),
      log_(folder, clock, &host_),
      gateway_(host_, log_, clock, folder, std::move(dialupService), makeWorkers) {
    attach();
}

void OnceRun::attach() {
    host_.setMessageHandler([this](Message message, std::uintptr_t wParam, std::intptr_t lParam) {
        onMessage(message, wParam, lParam);
    });
    gateway_.state().running = 1;
}

void OnceRun::requestStop() {
    // A cleared flag makes run() skip any step it has not yet started.
    gateway_.state().running = 0;
    // A dial under way is abandoned (and hung up) at once rather than after its time-out.
    loop_.quit();
}

int OnceRun::run() {
    GatewayState& state = gateway_.state();
    const WorkFolder& folder = state.workFolder;
    auto config = std::make_shared<ConfigRecord>();
    // Without a configuration nothing is downloaded or uploaded, and the run ends with 2.
    if (Status loaded = prepareRun(folder, log_, *config); !loaded.ok()) {
        std::string reason = configReadFailure(folder, loaded);
        host_.showNotice("Unable to read the configuration file");
        host_.showNotice("velquorind: " + reason);
        return kNoConfiguration;
    }
    state.setConfig(config);
    state.setSmtpAddress(SmtpServerAddress::parse(config->smtpServer.view()));
    GatewayWorkers& workers = gateway_.workers();

    // Errors are counted afresh for this run.
    state.downloadError = 0;
    // A stop that came before the connection downloads nothing.
    const bool connected = state.running != 0 && connect(config->effectiveConnectionType());
    if (connected) {
        host_.setStatusText(StatusLine::Pop3, "Start downloading");
        log_.WritePop3Log("POP3", "", "", "Start downloading");
        // The stop test is read by the download between its steps, so a signal ends it after the
        // message in hand.
        downloadEveryActiveMailbox(workers, *config, [&state] { return state.running == 0; });
    }
    // No connection counts as a failed download: 1, unless a stronger cause below applies.
    const bool failed = !connected || state.downloadError != 0;
    if (connected) {
        const char* finished =
            failed ? "Finished downloading with error(s)" : "Finished downloading";
        host_.setTooltip(finished);
        host_.setStatusText(StatusLine::Pop3, finished);
        log_.WritePop3Log("POP3", "", "", finished);
    }
    // Only a connection this run dialled is hung up; the upload goes to the local SMTP server.
    gateway_.dialup().hangUp();

    state.uploadErrors = 0;
    // FAILED is counted before and after the upload, so only messages filed during this run give
    // kMessageFailed.
    const int failedBefore = scanSpool(folder).failed;
    // A stopped run skips the upload but still scans, so mail left waiting gives 5.
    if (state.running != 0) workers.uploadSpool();
    const SpoolCounts after = scanSpool(folder);
    // The causes are ranked: e.g. one new FAILED file gives 4 even with uploadErrors set, and
    // uploadErrors give 6 even after a failed download. A failed download then gives 1, mail still
    // waiting 5, and only a clean run 0.
    if (after.failed > failedBefore) return kMessageFailed;
    if (state.uploadErrors != 0) return kNotFiled;
    if (failed) return kIncomplete;
    return after.waiting > 0 ? kMailWaiting : kDone;
}

bool OnceRun::connect(ConnectionType type) {
    switch (type) {
        case ConnectionType::Lan:
            return true;
        case ConnectionType::ManualDialer:
            // A connection made by hand is only counted, never waited for.
            if (gateway_.dialup().countActiveConnections() != 0) return true;
            fail("No internet connection is up; nothing downloaded");
            return false;
        case ConnectionType::DialUp:
            if (gateway_.dialup().dial() && waitForDial()) return true;
            fail("Unable to connect to internet; nothing downloaded");
            return false;
    }
    // Any other connection type gets no connection.
    return false;
}

bool OnceRun::waitForDial() {
    // Cleared so that a result left from an earlier dial is never reused.
    connected_ = false;
    loop_.run();
    // Whatever ended the wait, nothing of the dial is left armed; a dial that did not come up
    // (a stop) is hung up.
    for (Timer timer : {Timer::DialTimeout, Timer::Schedule, Timer::MaxConnection})
        host_.killTimer(timer);
    // Cleared together with the timers.
    gateway_.state().connectionTicksLeft = 0;
    if (!connected_) gateway_.dialup().hangUp();
    // A dial that came up after a stop was asked for still reports no connection.
    return connected_ && gateway_.state().running != 0;
}

void OnceRun::endDial(bool connected) {
    // The result is set before the loop ends, so waitForDial() reads it as soon as run() returns.
    connected_ = connected;
    loop_.quit();
}

void OnceRun::onMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) {
    GatewayState& state = gateway_.state();
    switch (message) {
        case Message::DialupEvent:
            gateway_.dialup().onDialEvent(static_cast<std::uint32_t>(wParam),
                                          static_cast<std::uint32_t>(lParam));
            // A failed dial has been hung up by now.
            if (state.rasConnection == 0) endDial(false);
            break;
        case Message::Connected:
            endDial(true);
            break;
        default:
            break;
    }
}

void OnceRun::onTimer(Timer id) {
    // Each timer is killed as soon as it fires, so it acts once; only the dial time-out does
    // anything here.
    host_.killTimer(id);
    if (id == Timer::DialTimeout) {
        gateway_.dialup().onDialTimeout();
        endDial(false);
    }
}

// The same text goes to the POP3 status line, the tooltip and the POP3 log.
void OnceRun::fail(std::string_view text) {
    host_.setStatusText(StatusLine::Pop3, text);
    host_.setTooltip(text);
    log_.WritePop3Log("POP3", "", "", text);
}
