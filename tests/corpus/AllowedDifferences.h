// The differences from Python's email package that our parsing rules make on purpose, each a
// rule over the field text and both results with a one-line reason. Any difference that no rule
// explains is a fault of the message model. Test thread only.
#pragma once

#include <string>
#include <vector>

#include "tests/corpus/FieldDifference.h"

class AllowedDifferences {
public:
    struct Rule {
        const char* reason;
        bool (*applies)(const FieldDifference&);
    };

    static const std::vector<Rule>& Rules();
    // The first rule that explains the difference, or null.
    static const Rule* Explain(const FieldDifference& difference);
};
