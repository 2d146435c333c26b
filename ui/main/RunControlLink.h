// RunControlLink: where the main window hands its buttons, timers and posted messages to run
// control. The program's own link holds the window's Gateway.
//
// The window calls these on the user-interface thread only: the Start/Stop and Download Now
// clicks, each firing of a timer armed through GatewayHost::setTimer, each message posted
// through GatewayHost::postMessage that the window does not handle itself (all but TrayNotify
// and ShowMain), and the dial-up entry names for the configuration dialog.
// create() builds the program's own link; tests may give the window another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/GatewayHost.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"

class RunControlLink {
public:
    virtual ~RunControlLink() = default;

    virtual void startStop() = 0;
    virtual void downloadNow() = 0;
    virtual void timerFired(GatewayHost::Timer id) = 0;
    virtual void messagePosted(GatewayHost::Message message, std::uintptr_t wParam,
                               std::intptr_t lParam) = 0;
    // The names of the dial-up entries the connection page offers; empty when none can be read.
    virtual std::vector<std::string> dialupEntries() { return {}; }
    // True while no download or upload runs, so that the window may change the spool itself.
    virtual bool workersIdle() { return true; }

    // The link of the program: the program's Gateway (the real download and upload, the pppd
    // dial-up service), working on `folder` and reporting to `host` and `log`. The host, log and
    // clock outlive the link; destroying it waits for any worker still running.
    static std::unique_ptr<RunControlLink> create(GatewayHost& host, const WorkFolder& folder,
                                                  ActivityLog& log, const Clock& clock);
};
