// MessageActivity: the steps one session logs for one message: its download on the POP3 side
// (from its "Message From" row on), or one delivery of its pair on the SMTP side.
//
// Each step is a row of the side's activity list and a line of its daily log, as ActivityLog
// writes them. Every row carries the message's queue pair once it has one, and the rows logged
// before (a download's first steps, before its pair is queued) are given it then, so that
// "Trace message" takes the pair from the row. The places of the lines in the daily log are
// kept, and recordLines() gives them to the road journal, so that `trace` reads them back by
// place rather than by their words.
//
// One object per message, on the session's worker thread; the log must outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/ActivityLog.h"
#include "engine/log/RoadRecorder.h"

class MessageActivity {
public:
    using Step = RoadLogged::Step;

    // A download logs on the POP3 side with type "POP3", a delivery on the SMTP side with type
    // "SMTP". `pair` is empty while the message has none.
    MessageActivity(ActivityLog& log, Step step, std::string server, std::string name,
                    std::string pair = {});

    // Logs one step of the message.
    void write(std::string_view text);

    // The message is queued as `pair`: the rows logged so far are given it, and so is every
    // later one.
    void setPair(const std::string& pair);
    const std::string& pair() const { return pair_; }

    // Tells `road` where the message's lines lie (RoadRecorder::logged). Nothing without a pair
    // or without a recorder.
    void recordLines(RoadRecorder* road) const;

private:
    ActivityLog& log_;
    const Step step_;
    const std::string server_;
    const std::string name_;
    std::string pair_;
    std::vector<std::uint64_t> unpairedRows_;
    std::vector<LogSpan> lines_;  // adjoining lines joined in one span
};
