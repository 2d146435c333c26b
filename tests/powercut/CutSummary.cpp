/*
 * Tallies cut outcomes per cut-point row and mode, and keeps a bounded text of the first failing
 * cuts. add and addUnreached update both the row's counts, found through countsOf, and the totals.
 * text() lays out the table in fixed-width cells, ending with an all row, and then appends the
 * details.
 */
#include "tests/powercut/CutSummary.h"

#include <cstdio>

namespace {

// Enough to see the patterns without drowning the log.
constexpr int kDetailedCuts = 12;
constexpr std::size_t kDetailLength = 1500;

std::string shortened(const std::string& text) {
    if (text.size() <= kDetailLength) return text;
    // Keeps the first and last 750 characters of a long detail, joined by a marker; text of up to
    // 1500 characters is returned whole.
    return text.substr(0, kDetailLength / 2) + "\n[...]\n" +
           text.substr(text.size() - kDetailLength / 2);
}

std::string cell(const std::string& text, int width) {
    char padded[64];
    // Left-justifies the text within width; snprintf truncates anything longer than the 63
    // characters the buffer holds.
    std::snprintf(padded, sizeof padded, "%-*s", width, text.c_str());
    return padded;
}

}  // namespace

CutSummary::Counts& CutSummary::countsOf(const CutPlan& plan) {
    // The row index is the plan's offset into cutPointRows(), so plan.row must point into that
    // table; the key stores keep-mode as !deleteMode, which text() prints as keep.
    const std::size_t row = static_cast<std::size_t>(plan.row - cutPointRows().data());
    return rows_[{row, !plan.deleteMode}];
}

void CutSummary::addUnreached(const CutPlan& plan) {
    ++countsOf(plan).unreached;
    ++totals_.unreached;
}

void CutSummary::add(const CutPlan& plan, const std::string& cutAt, const CutVerdict& verdict) {
    Counts& counts = countsOf(plan);
    for (Counts* c : {&counts, &totals_}) {
        ++c->cuts;
        c->allowedDuplicates += verdict.allowedDuplicates;
        for (const CutFailure& failure : verdict.failures) {
            ++c->failures[static_cast<int>(failure.kind)];
        }
    }
    // Details are written only for failing cuts, and only for the first twelve of them.
    if (verdict.failures.empty() || detailedCuts_ >= kDetailedCuts) return;
    ++detailedCuts_;
    details_ += plan.describe() + (cutAt.empty() ? "" : ", stopped at " + cutAt) + "\n";
    // The first failure of each kind, with how many there were of it.
    for (int kind = 0; kind < kCutFailureKinds; ++kind) {
        int count = 0;
        const CutFailure* first = nullptr;
        for (const CutFailure& failure : verdict.failures) {
            if (static_cast<int>(failure.kind) != kind) continue;
            // count grows for every failure of the kind, while first is set only on the first;
            // three Lost failures print as Lost (3x) with the first one's detail.
            if (count++ == 0) first = &failure;
        }
        if (first == nullptr) continue;
        details_ += "  " + std::string(cutFailureName(first->kind)) +
                    (count > 1 ? " (" + std::to_string(count) + "x)" : std::string()) + ": " +
                    shortened(first->detail) + "\n";
    }
}

int CutSummary::failures() const {
    int all = 0;
    for (int count : totals_.failures) all += count;
    return all;
}

std::string CutSummary::text() const {
    std::string out = cell("cut point", 20) + cell("mode", 7) + cell("cuts", 6) +
                      cell("unreached", 10) + cell("dupl.ok", 8) + "failures\n";
    const auto line = [&out](const std::string& label, const std::string& mode, const Counts& c) {
        std::string failures;
        for (int kind = 0; kind < kCutFailureKinds; ++kind) {
            if (c.failures[kind] == 0) continue;
            if (!failures.empty()) failures += ", ";
            failures += std::string(cutFailureName(static_cast<CutFailureKind>(kind))) + " " +
                        std::to_string(c.failures[kind]);
        }
        out += cell(label, 20) + cell(mode, 7) + cell(std::to_string(c.cuts), 6) +
               cell(std::to_string(c.unreached), 10) +
               cell(std::to_string(c.allowedDuplicates), 8) + (failures.empty() ? "-" : failures) +
               "\n";
    };
    // rows_ is ordered by (row index, keep), so rows come out in table order, with delete before
    // keep for the same point.
    for (const auto& [key, counts] : rows_) {
        line(std::string(cutPointRows()[key.first].label), key.second ? "keep" : "delete", counts);
    }
    line("all", "", totals_);
    if (!details_.empty()) out += "\nFirst failing cuts:\n" + details_;
    return out;
}
