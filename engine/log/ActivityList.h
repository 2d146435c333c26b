// ActivityList: the rows of one activity list, newest first, independent of any toolkit.
//
// The window shows it; ActivityLog adds to it. Every row goes in at the top with the next number
// (1, 2, ...); when the list reaches 1250 rows it is cut back to its 750 newest. Safe to use
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/log/ActivityRow.h"
#include "platform/Mutex.h"

class ActivityList {
public:
    static constexpr std::size_t kTrimAt = 1250;
    static constexpr std::size_t kTrimTo = 750;

    // Numbers `row` (sets row.number), inserts a copy at the top, trims, and returns the number
    // of rows now held.
    std::size_t addNewest(ActivityRow& row);

    // Gives `pair` to the rows numbered `numbers`; those trimmed away meanwhile are passed over.
    void setPair(const std::vector<std::uint64_t>& numbers, const std::string& pair);

    std::size_t size() const;
    // A copy of all rows, row 0 (the newest) first.
    std::vector<ActivityRow> rows() const;

private:
    mutable Mutex mutex_;
    std::deque<ActivityRow> rows_ GUARDED_BY(mutex_);
    std::uint64_t lastNumber_ GUARDED_BY(mutex_) = 0;
};
