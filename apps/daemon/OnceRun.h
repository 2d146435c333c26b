// OnceRun: `velquorind --once`: one download of every enabled mailbox, then one upload pass over
// the queue, then the result as an exit status, for scripts and timers.
//
// The gateway is the program's Gateway, as in the service. Before the download the run obtains the
// connection the configuration asks for: nothing on a LAN; a connection made by hand must already
// be up (the run does not wait for one); a dial-up entry is dialled through the gateway's
// DialupConnection, whose progress reports, Connected message and 45 s dial time-out arrive on the
// run's own EventLoop, driven until the link is up or the dial has failed. A dialled link is hung
// up when the download ends, as in the service. Without a connection nothing is downloaded, the
// download counts as failed, and the upload pass still runs.
//
// The run downloads with the POP3 worker's own function (downloadEveryActiveMailbox), uploads with
// the gateway's workers, counts the pairs left with the upload's own scan of RCV
// (scanSpool) and its errors (uploadErrors), and reports through a DaemonHost on `out` and
// the work folder's daily logs exactly as a scheduled run does ("Start downloading", each
// session's steps, "Finished downloading" or "Finished downloading with error(s)", then the
// upload's steps).
//
// Threads: run() on one thread; requestStop() from any other (a signal), which ends the run after
// the message or pair in hand, or abandons a dial under way.
#pragma once

#include <memory>
#include <ostream>

#include "apps/daemon/DaemonHost.h"
#include "apps/daemon/EventLoop.h"
#include "engine/control/Gateway.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/DialupService.h"

class OnceRun {
public:
    static constexpr int kDone = 0;  // every mailbox downloaded, the queue delivered
    // A download error (no connection, or a mailbox that needs sign-in, included): mail stays
    // at the provider.
    static constexpr int kIncomplete = 1;
    static constexpr int kNoConfiguration = 2;
    // 3 is the work folder held by another gateway (kWorkFolderInUse, decided before the run).
    // The SMTP server refused a message for good during this run and it was filed under FAILED:
    // it will not be delivered. Wins over every other cause.
    static constexpr int kMessageFailed = 4;
    // Mail downloaded but still waiting in RCV: the SMTP server could not be reached or put it
    // off. The least of the causes.
    static constexpr int kMailWaiting = 5;
    // A message the SMTP server accepted could not be filed under XMT (it is not sent again).
    // Wins over kIncomplete and kMailWaiting.
    static constexpr int kNotFiled = 6;

    // The program's run: dial-up through pppd, the real download and upload.
    OnceRun(WorkFolder folder, std::ostream& out, const Clock& clock);
    // The same with another dial-up service and the workers `makeWorkers` builds.
    OnceRun(WorkFolder folder, std::ostream& out, const Clock& clock,
            std::unique_ptr<DialupService> dialupService,
            const Gateway::WorkersFactory& makeWorkers);

    int run();
    void requestStop();

private:
    // Hands the host's posted messages to this run and marks it running.
    void attach();
    // Brings the connection up as configured; false, said on the output, when there is none.
    bool connect(ConnectionType type);
    // Drives the loop until a dial just started is connected or has failed.
    bool waitForDial();
    void onMessage(GatewayHost::Message message, std::uintptr_t wParam, std::intptr_t lParam);
    void onTimer(GatewayHost::Timer id);
    void endDial(bool connected);
    void fail(std::string_view text);

    EventLoop loop_;
    DaemonHost host_;
    ActivityLog log_;
    Gateway gateway_;
    // Touched on the run's thread only.
    bool connected_ = false;
};
