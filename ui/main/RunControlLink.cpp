#include "ui/main/RunControlLink.h"

#include "engine/control/DialupConnection.h"
#include "engine/control/GatewayState.h"
#include "engine/control/RunControl.h"
#include "engine/flow/MailGatewayWorkers.h"
#include "platform/PppdDialupService.h"

namespace {

class GatewayRunControl final : public RunControlLink {
public:
    GatewayRunControl(GatewayHost& window, const WorkFolder& folder, ActivityLog& log,
                      const Clock& clock)
        : state_(std::make_shared<GatewayState>(folder)),
          dialup_(service_, window, log, clock, *state_),
          runControl_(window, log, clock, state_,
                      std::make_shared<MailGatewayWorkers>(state_, window, log), dialup_) {}

    void startStop() override { runControl_.startStopClicked(); }
    void downloadNow() override { runControl_.downloadNow(); }
    void timerFired(GatewayHost::Timer id) override { runControl_.onTimer(id); }
    void messagePosted(GatewayHost::Message message, std::uintptr_t wParam,
                       std::intptr_t lParam) override {
        runControl_.onMessage(message, wParam, lParam);
    }
    std::vector<std::string> dialupEntries() override { return dialup_.listEntries(); }

private:
    // In order of construction; run control goes first and waits for its workers.
    PppdDialupService service_;
    std::shared_ptr<GatewayState> state_;
    DialupConnection dialup_;
    RunControl runControl_;
};

}  // namespace

std::unique_ptr<RunControlLink> RunControlLink::create(GatewayHost& window,
                                                       const WorkFolder& folder, ActivityLog& log,
                                                       const Clock& clock) {
    return std::make_unique<GatewayRunControl>(window, folder, log, clock);
}
