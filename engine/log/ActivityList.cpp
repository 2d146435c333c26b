#include "engine/log/ActivityList.h"

std::size_t ActivityList::addNewest(ActivityRow row) {
    std::lock_guard lock(mutex_);
    rows_.push_front(std::move(row));
    if (rows_.size() >= kTrimAt) rows_.resize(kTrimTo);
    return rows_.size();
}

std::size_t ActivityList::size() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

std::vector<ActivityRow> ActivityList::rows() const {
    std::lock_guard lock(mutex_);
    return {rows_.begin(), rows_.end()};
}
