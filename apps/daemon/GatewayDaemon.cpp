#include "apps/daemon/GatewayDaemon.h"

#include <csignal>
#include <cstring>

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"

GatewayDaemon::GatewayDaemon(WorkFolder folder, std::ostream& out)
    : folder_(std::move(folder)),
      loop_([this](int id) { runControl().onTimer(static_cast<GatewayHost::Timer>(id)); }),
      host_(loop_, out),
      log_(folder_, clock_, &host_),
      gateway_(host_, log_, clock_, folder_) {
    host_.setMessageHandler(
        [this](GatewayHost::Message message, std::uintptr_t wParam, std::intptr_t lParam) {
            runControl().onMessage(message, wParam, lParam);
        });
    // Posted, so that run control has finished the stop first.
    host_.setRunStoppedHandler([this] { loop_.post([this] { afterStateChange(); }); });
}

GatewayDaemon::~GatewayDaemon() = default;

int GatewayDaemon::run() {
    loop_.post([this] { start(); });
    loop_.run();
    return exitStatus_;
}

void GatewayDaemon::signal(int signalNumber) {
    loop_.post([this, signalNumber] {
        host_.writeLine(std::string("velquorind: ") + sigdescr_np(signalNumber) +
                        (signalNumber == SIGHUP ? ", restarting" : ", stopping"));
        if (signalNumber == SIGHUP) {
            log_.reopen();  // after a log rotation, the lines go to the new files
            restarting_ = !quitting_;
        } else {
            quitting_ = true;
            restarting_ = false;
        }
        if (runControl().isActive()) runControl().requestStop();
        afterStateChange();
    });
}

void GatewayDaemon::start() {
    // Checked first so the service can say clearly why it ends (run control alone would only
    // show its notice and stay stopped).
    auto probe = std::make_unique<ConfigRecord>();
    if (Status loaded = loadConfig(folder_, *probe); !loaded.ok()) {
        host_.writeLine("velquorind: " + configReadFailure(folder_, loaded));
        exitStatus_ = kNoConfiguration;
        loop_.quit();
        return;
    }
    runControl().start();
    if (!runControl().isActive()) {
        exitStatus_ = kNoConfiguration;
        loop_.quit();
    }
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
