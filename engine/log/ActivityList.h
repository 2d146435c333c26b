// ActivityList: the rows of one activity list, newest first, independent of any toolkit.
//
// The window shows it; ActivityLog adds to it. Every row goes in at the top; when the list
// reaches 1250 rows it is cut back to its 750 newest. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/log/ActivityRow.h"

class ActivityList {
public:
    static constexpr std::size_t kTrimAt = 1250;
    static constexpr std::size_t kTrimTo = 750;

    // Inserts `row` at the top, trims, and returns the number of rows now held.
    std::size_t addNewest(ActivityRow row);

    std::size_t size() const;
    // A copy of all rows, row 0 (the newest) first.
    std::vector<ActivityRow> rows() const;

private:
    mutable std::mutex mutex_;
    std::deque<ActivityRow> rows_;
};
