// Gateway: the whole gateway as one object, the one place where its parts are put together: the
// dial-up service, the shared GatewayState, the DialupConnection, the workers that do the mail
// flow and RunControl, built in that order and taken apart in the reverse one (run control first,
// so that its worker threads have ended before anything they use goes).
//
// Every program assembles the gateway through this class: the desktop window, the daemon and the
// one-shot run; each adds only its own host. The host, the log and the clock belong to the
// program and must outlive the gateway.
//
// Threads: built and destroyed on the host's user-interface thread; the parts say which of their
// operations may be used from where.
#pragma once

#include <functional>
#include <memory>

#include "engine/control/DialupConnection.h"
#include "engine/control/GatewayHost.h"
#include "engine/control/GatewayState.h"
#include "engine/control/GatewayWorkers.h"
#include "engine/control/RunControl.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/DialupService.h"
#include "protocol/VqTlsOptions.h"

class Gateway {
public:
    using WorkersFactory =
        std::function<std::shared_ptr<GatewayWorkers>(std::shared_ptr<GatewayState>)>;

    // The program's gateway: dial-up through pppd, the real download and upload (their TLS trust
    // settings from `tlsOptions`, OAuth2 sign-ins from the work folder's settings and tokens), all
    // working on `workFolder`.
    Gateway(GatewayHost& host, ActivityLog& log, const Clock& clock, WorkFolder workFolder,
            VqTlsOptions tlsOptions = {});
    // The same with another dial-up service and the workers `makeWorkers` builds on the state.
    Gateway(GatewayHost& host, ActivityLog& log, const Clock& clock, WorkFolder workFolder,
            std::unique_ptr<DialupService> dialupService, const WorkersFactory& makeWorkers);
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    RunControl& runControl() { return runControl_; }
    DialupConnection& dialup() { return dialup_; }
    GatewayState& state() { return *state_; }
    GatewayWorkers& workers() { return *workers_; }

private:
    // In order of construction.
    const std::unique_ptr<DialupService> dialupService_;
    const std::shared_ptr<GatewayState> state_;
    DialupConnection dialup_;
    const std::shared_ptr<GatewayWorkers> workers_;
    RunControl runControl_;
};
