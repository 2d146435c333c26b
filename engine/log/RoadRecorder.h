// RoadRecorder: what the mail flow tells about the road of each message, for `trace` to follow it
// later: where a message came from and why each recipient was chosen when it was queued, the
// server's replies when it was delivered or refused, a pair sent again from FAILED, and where the
// daily logs hold the lines of each download and delivery.
//
// The activity lists keep their specified lines; these records go to a journal of their own
// (RoadJournal). The download session calls queued() on the POP3 worker, the upload pass
// delivered() on the SMTP worker, requeueing requeued(); each session calls logged() once its
// lines of the message are written, after queued() or delivered(). Implementations are safe to
// call from any thread and never fail the caller: a record that cannot be kept is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/log/LogSpan.h"

struct RoadRecipient {
    std::string address;
    std::string reason;  // which rule chose it, and from what
};

struct RoadReply {
    std::string command;  // "MAIL FROM:<...>", "RCPT TO:<...>", "DATA", "end of data"
    int code = 0;         // 0: no reply
    std::string text;     // the reply as the server sent it, or why none came
};

struct RoadQueued {
    std::string pair;  // the base name in RCV, "0-12"
    std::string server;
    std::string mailbox;
    std::string messageId;  // as in the header, without <>; empty when it has none
    std::string sender;     // as written in the recipient file
    std::string date;       // the Date field as written
    std::string subject;
    std::int64_t size = -1;  // as the server listed it; -1 when it gave none
    std::string skipped;     // "refused sender", "over size limit", or empty when downloaded
    std::string mode;        // the distribution mode's label
    std::vector<RoadRecipient> recipients;
};

struct RoadDelivery {
    std::string pair;
    std::string server;
    // "delivered" (filed under XMT), "failed" (filed under FAILED) or "waiting" (left in RCV).
    std::string outcome;
    std::vector<RoadReply> replies;
};

// The lines one session logged for a message: the download that queued it, or one delivery.
struct RoadLogged {
    enum class Step { Download, Delivery };
    std::string pair;  // the pair's name during the session
    Step step = Step::Download;
    std::vector<LogSpan> lines;  // in order; empty when none could be written
};

class RoadRecorder {
public:
    virtual ~RoadRecorder() = default;
    virtual void queued(const RoadQueued& entry) = 0;
    virtual void delivered(const RoadDelivery& entry) = 0;
    // The pair `from` of FAILED went back to RCV as `to` (the same name when it was free).
    virtual void requeued(const std::string& from, const std::string& to) = 0;
    virtual void logged(const RoadLogged& entry) = 0;
};
