// CutSummary: the power-cut test's account of a run: per cut point and mode the cuts made, those
// whose point was never reached, the duplicates allowed and the failures by kind; and the first
// failures themselves, each with the cut that can replay it. Test thread.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>

#include "tests/powercut/CutChecks.h"
#include "tests/powercut/CutPlan.h"

class CutSummary {
public:
    // `cutAt` is where the gateway was stopped ("retr#3"), for the details.
    void add(const CutPlan& plan, const std::string& cutAt, const CutVerdict& verdict);
    void addUnreached(const CutPlan& plan);

    int cuts() const { return totals_.cuts; }
    int failures() const;
    int failures(CutFailureKind kind) const { return totals_.failures[static_cast<int>(kind)]; }

    // The table ("dupl.ok": the duplicates allowed, from cuts within their own delivery; a
    // duplicate that is not allowed counts among the failures), then the first failing cuts.
    std::string text() const;

private:
    struct Counts {
        int cuts = 0;
        int unreached = 0;
        int allowedDuplicates = 0;
        std::array<int, kCutFailureKinds> failures{};
    };
    Counts& countsOf(const CutPlan& plan);

    // (table row, mode) -> counts; the row's index keeps the table's order.
    std::map<std::pair<std::size_t, bool>, Counts> rows_;
    Counts totals_;
    std::string details_;
    int detailedCuts_ = 0;
};
