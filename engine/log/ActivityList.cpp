/*
 * Rows are numbered from 1 in the order added. A row's index in the deque is therefore lastNumber_
 * minus its number.
 */
#include "engine/log/ActivityList.h"

std::size_t ActivityList::addNewest(ActivityRow& row) {
    MutexLock lock(mutex_);
    row.number = ++lastNumber_;
    rows_.push_front(row);
    // Once 1250 rows are held, the oldest are dropped from the back down to 750.
    if (rows_.size() >= kTrimAt) rows_.resize(kTrimTo);
    return rows_.size();
}

void ActivityList::setPair(const std::vector<std::uint64_t>& numbers, const std::string& pair) {
    MutexLock lock(mutex_);
    // The rows held are numbered without a gap, the newest at the front.
    for (std::uint64_t number : numbers) {
        // With lastNumber_ 10 and 4 rows held, numbers 7 to 10 map to indices 3 to 0; 0, 6 and 11
        // are skipped.
        if (number == 0 || number > lastNumber_ || lastNumber_ - number >= rows_.size()) continue;
        rows_[lastNumber_ - number].pair = pair;
    }
}

std::size_t ActivityList::size() const {
    MutexLock lock(mutex_);
    return rows_.size();
}

std::vector<ActivityRow> ActivityList::rows() const {
    MutexLock lock(mutex_);
    return {rows_.begin(), rows_.end()};
}
