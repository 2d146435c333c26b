// NullWindow: a GatewayHost that shows nothing, for processes that run a session without a
// window (the crash helper, the benchmark). Any thread.
#pragma once
#include "engine/control/GatewayHost.h"

class NullWindow final : public GatewayHost {
public:
    void setStatusText(StatusLine, std::string_view) override {}
    void setTooltip(std::string_view) override {}
    void activityRowAdded(ActivityListId, const ActivityRow&, std::size_t) override {}
    void setButtonEnabled(Button, bool) override {}
    void setStartStopText(std::string_view) override {}
    void runStarted() override {}
    void runStopped() override {}
    bool askYesNo(std::string_view) override { return false; }
    void showNotice(std::string_view) override {}
    void setTimer(Timer, std::chrono::milliseconds) override {}
    void killTimer(Timer) override {}
    void postMessage(Message, std::uintptr_t, std::intptr_t) override {}
};
