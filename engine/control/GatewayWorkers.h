// GatewayWorkers: the mail flow as run control sees it, the one seam between the schedule and the
// download and upload code.
//
// Run control starts the worker threads, walks the mailbox slots, keeps the schedule and handles
// stops; an implementation of this interface does the mail work of one step and nothing else:
//  - downloadMailbox(slot): one POP3 session for the active mailbox `slot` (0..127), on the POP3
//    worker thread, slot after slot in order, until GatewayState::running reads 0.
//  - uploadSpool(): one pass of the SMTP upload over the RCV folder, on the SMTP worker thread.
// Neither arms timers, posts messages or touches the worker handles: the end of each worker (the
// next download time, hanging up, re-arming the schedule, reporting a stop) is run control's.
//
// What the work needs comes from the gateway's shared GatewayState, which an implementation keeps
// from its construction: `running` (polled between steps), `downloadError` (set by a session on any
// error), config() and smtpAddress() (snapshots of the latest Start), workFolder, and the
// ActiveConnection of its side (pop3Connection or smtpConnection): every protocol client a step
// opens is attached to it with ActiveConnection::Attachment for as long as it lives, so that the
// stop time-out can abort a step blocked on a silent server. An aborted step returns promptly with
// its failure reported as usual; run control then ends that worker without its usual end.
//
// Threads: downloadMailbox runs on the POP3 worker, uploadSpool on the SMTP worker; at most one of
// each runs at a time, but the two run concurrently with each other and with the user- interface
// thread. The object is shared (shared_ptr) with the threads that use it.
#pragma once

class GatewayWorkers {
public:
    virtual ~GatewayWorkers() = default;

    virtual void downloadMailbox(int slot) = 0;
    virtual void uploadSpool() = 0;
    // Around one download of every active mailbox (downloadEveryActiveMailbox), on the thread
    // that downloads; for what keeps account of whole rounds (the health state's last runs).
    virtual void downloadRoundStarted() {}
    virtual void downloadRoundEnded() {}
};
