/*
 * Adapts the program's Gateway to RunControlLink. Each call goes to the gateway's run control,
 * except the dial-up entry names, which come from its dial-up service. The link owns the Gateway,
 * so destroying the link destroys the gateway too.
 */
#include "ui/main/RunControlLink.h"

#include "engine/control/Gateway.h"

namespace {

class GatewayRunControl final : public RunControlLink {
public:
    GatewayRunControl(GatewayHost& host, const WorkFolder& folder, ActivityLog& log,
                      const Clock& clock)
        : gateway_(host, log, clock, folder) {}

    void startStop() override { gateway_.runControl().startStopClicked(); }
    void downloadNow() override { gateway_.runControl().downloadNow(); }
    void timerFired(GatewayHost::Timer id) override { gateway_.runControl().onTimer(id); }
    void messagePosted(GatewayHost::Message message, std::uintptr_t wParam,
                       std::intptr_t lParam) override {
        gateway_.runControl().onMessage(message, wParam, lParam);
    }
    std::vector<std::string> dialupEntries() override { return gateway_.dialup().listEntries(); }
    bool workersIdle() override { return gateway_.runControl().workersIdle(); }

private:
    Gateway gateway_;
};

}  // namespace

std::unique_ptr<RunControlLink> RunControlLink::create(GatewayHost& host, const WorkFolder& folder,
                                                       ActivityLog& log, const Clock& clock) {
    // The concrete class stays in this file's anonymous namespace, so callers see only
    // RunControlLink.
    return std::make_unique<GatewayRunControl>(host, folder, log, clock);
}
