// CutPlan: which cuts a run of the power-cut test makes, drawn from one seed: each row of
// kCutPointRows in delete and in keep mode, in proportion to its weight, with 1 to 3 messages and
// the time of the point (NAME#N) chosen per cut. The same seed and count give the same cuts.
// Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/powercut/CutPoints.h"

struct CutPlan {
    int number = 0;  // 1, 2, ... in the order the cuts are made
    const CutPointRow* row = nullptr;
    bool deleteMode = true;
    int messages = 1;
    std::uint64_t seed = 0;  // the cut's own: its mail and the N of its point

    // "cut 17: pair-written +1s, delete mode, 2 messages, seed 123".
    std::string describe() const;
};

// The number of cuts when none is asked for: every row's weight, in both modes.
int defaultCutCount();

// About `count` cuts from `seed` (every row gets one in each mode at least), interleaved so that
// a short run still meets every row early.
std::vector<CutPlan> planCuts(std::uint64_t seed, int count);
