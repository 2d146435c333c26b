#include "apps/daemon/GatewayDaemon.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>

#include "apps/common/ConfigReadFailure.h"
#include "apps/daemon/HealthMetrics.h"
#include "apps/daemon/ServiceJournal.h"
#include "engine/config/ConfigFile.h"
#include "engine/control/ScheduleTime.h"

namespace {

// The service's own timer, beside run control's (100 and up): the watchdog and the status line.
constexpr int kServiceTimer = 1;
// How often the status line is brought up to date when systemd watches nothing.
constexpr std::chrono::milliseconds kStatusPeriod{30'000};

}  // namespace

GatewayDaemon::GatewayDaemon(WorkFolder folder, std::ostream& out)
    : folder_(std::move(folder)),
      loop_([this](int id) { onTimer(id); }),
      host_(loop_, out),
      log_(folder_, clock_, &host_),
      gateway_(host_, log_, clock_, folder_) {
    host_.setMessageHandler(
        [this](GatewayHost::Message message, std::uintptr_t wParam, std::intptr_t lParam) {
            runControl().onMessage(message, wParam, lParam);
        });
    // Posted, so that run control has finished the stop first.
    host_.setRunStoppedHandler([this] { loop_.post([this] { afterStateChange(); }); });
    if (serviceJournal::isStandardOutput()) {
        host_.setLineWriter([&out](const ServiceLine& line) {
            if (!serviceJournal::send(line)) out << line.text << std::endl;
        });
    }
}

GatewayDaemon::~GatewayDaemon() = default;

bool GatewayDaemon::openMetrics(const MetricsAddress& address, std::string& error) {
    auto server = std::make_unique<MetricsServer>(
        [this] { return healthMetrics::render(health(), std::time(nullptr)); });
    if (!server->open(address, error)) return false;
    metrics_ = std::move(server);
    return true;
}

HealthState GatewayDaemon::health() const {
    return healthSource_ ? healthSource_() : HealthState{};
}

std::string GatewayDaemon::statusText() {
    const double next = gateway_.state().nextRunTime;
    std::optional<std::string> nextDownload;
    if (next != 0.0) nextDownload = ScheduleTime::clockText(next).substr(0, 5);
    return ServiceNotifier::statusText(nextDownload, health());
}

void GatewayDaemon::onTimer(int id) {
    if (id != kServiceTimer) {
        runControl().onTimer(static_cast<GatewayHost::Timer>(id));
        return;
    }
    // Called from the loop, so a loop that hangs misses its ping and systemd restarts it.
    if (ServiceNotifier::watchdogPeriod().count() != 0) notifier_.alive();
    if (ready_) notifier_.status(statusText());
}

void GatewayDaemon::reportReady() {
    if (ready_ || !loop_.timerArmed(static_cast<int>(GatewayHost::Timer::Schedule))) return;
    ready_ = true;
    notifier_.ready(statusText());
    if (!loop_.timerArmed(kServiceTimer)) {
        std::chrono::milliseconds period = ServiceNotifier::watchdogPeriod();
        loop_.setTimer(kServiceTimer,
                       period.count() != 0 ? std::min(period, kStatusPeriod) : kStatusPeriod);
    }
}

int GatewayDaemon::run() {
    loop_.post([this] { start(); });
    loop_.run();
    return exitStatus_;
}

void GatewayDaemon::signal(int signalNumber) {
    loop_.post([this, signalNumber] {
        host_.writeLine(std::string("velquorind: ") + sigdescr_np(signalNumber) +
                            (signalNumber == SIGHUP ? ", restarting" : ", stopping"),
                        ServiceLine::kNotice);
        if (signalNumber == SIGHUP) {
            log_.reopen();  // after a log rotation, the lines go to the new files
            restarting_ = !quitting_;
            if (restarting_) notifier_.reloading();
        } else {
            quitting_ = true;
            restarting_ = false;
            notifier_.stopping();
        }
        ready_ = false;
        if (runControl().isActive()) runControl().requestStop();
        afterStateChange();
    });
}

void GatewayDaemon::start() {
    // Checked first so the service can say clearly why it ends (run control alone would only
    // show its notice and stay stopped).
    auto probe = std::make_unique<ConfigRecord>();
    if (Status loaded = loadConfig(folder_, *probe); !loaded.ok()) {
        host_.writeLine("velquorind: " + configReadFailure(folder_, loaded), ServiceLine::kError);
        exitStatus_ = kNoConfiguration;
        loop_.quit();
        return;
    }
    runControl().start();
    if (!runControl().isActive()) {
        exitStatus_ = kNoConfiguration;
        loop_.quit();
        return;
    }
    reportReady();
}

void GatewayDaemon::afterStateChange() {
    if (runControl().isActive()) return;
    if (quitting_) {
        loop_.quit();
    } else if (restarting_) {
        restarting_ = false;
        start();
    }
}
