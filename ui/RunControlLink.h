// RunControlLink: where the main window hands its buttons, timers and posted messages to run
// control, and the one place that knows how run control is built.
//
// The window calls these on the user-interface thread only: the Start/Stop and Download Now
// clicks, each firing of a timer armed through GatewayWindow::setTimer, and each message posted
// through GatewayWindow::postMessage that the window does not handle itself (2024, 2025, 2027,
// 2028 and the dial-up event 52429). create() builds the program's own link; tests may give the
// window another.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ActivityLog.h"
#include "engine/GatewayWindow.h"
#include "engine/WorkFolder.h"

class RunControlLink {
public:
    virtual ~RunControlLink() = default;

    virtual void startStop() = 0;
    virtual void downloadNow() = 0;
    virtual void timerFired(int id) = 0;
    virtual void messagePosted(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

    // The link of the program: run control working on `folder`, reporting to `window` and `log`.
    // All three outlive the link.
    static std::unique_ptr<RunControlLink> create(GatewayWindow& window, const WorkFolder& folder,
                                                  ActivityLog& log);
};
