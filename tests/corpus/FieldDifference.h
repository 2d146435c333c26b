// One value on which our message model and Python's email package disagree for one corpus
// message, with what the rules that explain known differences need to see. Plain value.
#pragma once

#include <string>

#include "tests/corpus/MessageFacts.h"

struct FieldDifference {
    std::string file;
    std::string field;       // "from", "to", "cc", "message-id", "date" or "received-for"
    int receivedNumber = 0;  // for received-for: which Received field, from 1
    std::string input;       // the field body as written (for received-for: the Received body)
    std::string ours;        // the values as the report shows them
    std::string python;
    const MessageFacts* oursFacts = nullptr;
    const MessageFacts* pythonFacts = nullptr;
};
