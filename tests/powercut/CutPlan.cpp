#include "tests/powercut/CutPlan.h"

#include <algorithm>
#include <random>

std::string CutPlan::describe() const {
    return "cut " + std::to_string(number) + ": " + std::string(row->label) + ", " +
           (deleteMode ? "delete" : "keep") + " mode, " + std::to_string(messages) +
           " message(s), seed " + std::to_string(seed);
}

int defaultCutCount() {
    int cuts = 0;
    for (const CutPointRow& row : cutPointRows()) cuts += 2 * row.weight;
    return cuts;
}

std::vector<CutPlan> planCuts(std::uint64_t seed, int count) {
    const int total = defaultCutCount();
    std::mt19937_64 random(seed);
    std::vector<CutPlan> plans;
    // Round after round, each (row, mode) takes its turn while its share is not used up, so the
    // cuts of one kind spread over the whole run.
    std::vector<int> left;
    for (const CutPointRow& row : cutPointRows()) {
        const int share = std::max(1, (row.weight * count + total / 2) / total);
        left.push_back(share);  // delete mode
        left.push_back(share);  // keep mode
    }
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i] == 0) continue;
            --left[i];
            more = true;
            CutPlan plan;
            plan.number = static_cast<int>(plans.size()) + 1;
            plan.row = &cutPointRows()[i / 2];
            plan.deleteMode = i % 2 == 0;
            plan.messages = 1 + static_cast<int>(random() % 3);
            plan.seed = random();
            plans.push_back(plan);
        }
    }
    return plans;
}
