#include "ui/RunControlLink.h"

namespace {

// Stands in while the program is built without run control: the window works, a run does not.
class NoRunControl final : public RunControlLink {
public:
    explicit NoRunControl(ActivityLog& log) : log_(log) {}
    void startStop() override { log_.WritePop3Log("DUN", "", "", "Run control is not available"); }
    void downloadNow() override {}
    void timerFired(int) override {}
    void messagePosted(unsigned, std::uintptr_t, std::intptr_t) override {}

private:
    ActivityLog& log_;
};

}  // namespace

std::unique_ptr<RunControlLink> RunControlLink::create(GatewayWindow&, const WorkFolder&,
                                                       ActivityLog& log) {
    return std::make_unique<NoRunControl>(log);
}
