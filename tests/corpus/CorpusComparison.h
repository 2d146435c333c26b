// Compares the facts our message model and Python's email package found in one message and
// lists every value on which they disagree. Test thread only.
#pragma once

#include <string>
#include <vector>

#include "tests/corpus/FieldDifference.h"

class CorpusComparison {
public:
    static std::vector<FieldDifference> Compare(const std::string& file, const MessageFacts& ours,
                                                const MessageFacts& python);
    // Shows bytes readably in a report: controls as \xNN, the rest as they are.
    static std::string Printable(const std::string& bytes);
};
