// SmtpUpload: one pass of the SMTP worker over the RCV folder, delivering each queue pair to the
// local SMTP server and filing it.
//
// A pair whose message the server accepted at the end of DATA (2xx or 3xx) is filed under XMT; one
// refused for good (a 5xx reply, or a reply outside the SMTP ranges) under FAILED. A pair that was
// not delivered yet (server unreachable, a 4xx reply at any step, the connection lost, a file that
// cannot be read) stays in RCV for the next pass. Each step is shown on the "Local Smtp:" status
// line and logged as a step of the pair (MessageActivity); a step that got no reply at all logs
// why on a second line, "Connection error: " and the reason. A server that refuses EHLO with 5xx
// is greeted with HELO before the pair is judged. The road journal gets the replies of a pair the
// server judged, and then where the pass's lines of it lie in the daily log.
//
// A pair the server has judged is never sent again. When it cannot be moved into XMT or FAILED,
// "Unable to save mail in file %s" stands for "Mail saved in file %s" (unless the message file did
// get there), "Move error: " and the reason follow, the pass counts it in `uploadErrors`, and what
// is left of the pair in RCV is renamed there with Spool::filedMark or, when that fails too, left
// out of this process's later passes.
//
// Called by the SMTP worker thread only; arming the next pass and reporting the end of a stopped
// pass belong to run control.
#pragma once
#include <string>

struct UploadContext;

// Delivers every waiting pair of RCV (forEachWaitingPair), one at a time, in the order the folder
// lists them; stops after the pair in hand once `running` is cleared. Returns
// the number of message files found (0 for an empty folder, which leaves no trace in the log).
int UploadSpool(UploadContext& context);

// Delivers and files the pair of one message file name of RCV (without folder).
void UploadQueuePair(UploadContext& context, std::string fileName);
