/*
 * Logs one message's steps through ActivityLog on the side its step picks: POP3 for a download,
 * SMTP for a delivery. Rows written before the message has a pair are remembered by number, so
 * that setPair can hand them the pair later. The daily-log places of its lines are gathered, with
 * adjoining ones merged, for recordLines to pass to the road recorder.
 */
#include "engine/log/MessageActivity.h"

namespace {
ActivityLog::ActivityListId listOf(MessageActivity::Step step) {
    return step == MessageActivity::Step::Download ? ActivityLog::ActivityListId::Pop3
                                                   : ActivityLog::ActivityListId::Smtp;
}
}  // namespace

MessageActivity::MessageActivity(ActivityLog& log, Step step, std::string server, std::string name,
                                 std::string pair)
    : log_(log),
      step_(step),
      server_(std::move(server)),
      name_(std::move(name)),
      pair_(std::move(pair)) {}

void MessageActivity::write(std::string_view text) {
    const ActivityLog::Written written = log_.write(
        listOf(step_), step_ == Step::Download ? "POP3" : "SMTP", server_, name_, text, pair_);
    if (pair_.empty()) unpairedRows_.push_back(written.row);
    // A line that starts where the last span ends extends that span. For example, spans at offset
    // 0 length 40 and at offset 40 length 35 become one span at 0 with length 75; a line with no
    // place adds nothing.
    if (written.line && (lines_.empty() || !lines_.back().join(*written.line))) {
        lines_.push_back(*written.line);
    }
}

void MessageActivity::setPair(const std::string& pair) {
    pair_ = pair;
    log_.pairRows(listOf(step_), unpairedRows_, pair_);
    unpairedRows_.clear();
}

void MessageActivity::recordLines(RoadRecorder* road) const {
    if (road == nullptr || pair_.empty()) return;
    road->logged({pair_, step_, lines_});
}
