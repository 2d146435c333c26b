#include "apps/daemon/GatewayDaemon.h"

#include <csignal>
#include <cstring>

#include "apps/common/ConfigReadFailure.h"
#include "engine/config/ConfigFile.h"
#include "engine/flow/MailGatewayWorkers.h"
#include "platform/PppdDialupService.h"

GatewayDaemon::GatewayDaemon(WorkFolder folder, std::ostream& out)
    : folder_(std::move(folder)),
      loop_([this](int id) { runControl_->onTimer(static_cast<GatewayHost::Timer>(id)); }),
      window_(loop_, out),
      log_(folder_, clock_, &window_),
      state_(std::make_shared<GatewayState>(folder_)),
      dialupService_(std::make_unique<PppdDialupService>()) {
    dialup_ = std::make_unique<DialupConnection>(*dialupService_, window_, log_, clock_, *state_);
    auto workers = std::make_shared<MailGatewayWorkers>(state_, window_, log_);
    runControl_ =
        std::make_unique<RunControl>(window_, log_, clock_, state_, std::move(workers), *dialup_);
    window_.setMessageHandler(
        [this](GatewayHost::Message message, std::uintptr_t wParam, std::intptr_t lParam) {
            runControl_->onMessage(message, wParam, lParam);
        });
    // Posted, so that run control has finished the stop first.
    window_.setRunStoppedHandler([this] { loop_.post([this] { afterStateChange(); }); });
}

GatewayDaemon::~GatewayDaemon() = default;

int GatewayDaemon::run() {
    loop_.post([this] { start(); });
    loop_.run();
    return exitStatus_;
}

void GatewayDaemon::signal(int signalNumber) {
    loop_.post([this, signalNumber] {
        window_.writeLine(std::string("velquorind: ") + sigdescr_np(signalNumber) +
                          (signalNumber == SIGHUP ? ", restarting" : ", stopping"));
        if (signalNumber == SIGHUP) {
            restarting_ = !quitting_;
        } else {
            quitting_ = true;
            restarting_ = false;
        }
        if (runControl_->isActive()) runControl_->requestStop();
        afterStateChange();
    });
}

void GatewayDaemon::start() {
    // Checked first so the service can say clearly why it ends (run control alone would only
    // show its notice and stay stopped).
    auto probe = std::make_unique<ConfigRecord>();
    if (!loadConfig(folder_, *probe)) {
        window_.writeLine("velquorind: " + configReadFailure(folder_));
        exitStatus_ = kNoConfiguration;
        loop_.quit();
        return;
    }
    runControl_->start();
    if (!runControl_->isActive()) {
        exitStatus_ = kNoConfiguration;
        loop_.quit();
    }
}

void GatewayDaemon::afterStateChange() {
    if (runControl_->isActive()) return;
    if (quitting_) {
        loop_.quit();
    } else if (restarting_) {
        restarting_ = false;
        start();
    }
}
