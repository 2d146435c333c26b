// The driver shared by the parse benchmark programs (ours, GMime, mimetic): loads the real-world
// corpus into memory, runs one parser's extraction over every message for a few seconds, and
// prints one line of figures that bench/parse-bench.sh reads. Single-threaded.
#pragma once

#include <cstddef>
#include <string_view>

class ParseHarness {
public:
    // The work done for one message: parse it and read From/To/Cc mailboxes, Message-ID, Date and
    // the mailbox of every Received "for" clause. Returns how many values it found, so that the
    // work cannot be optimised away and the programs can be compared for coverage.
    using Extract = size_t (*)(std::string_view message);

    // Arguments: [--seconds S] (run whole passes until S seconds of CPU time, default 3) or
    // [--passes N] (exactly N passes, for callgrind). Prints
    //   parser=NAME messages=M bytes=B passes=P cpu_s=C wall_s=W values=V
    // Returns the process exit code.
    static int Run(const char* parserName, Extract extract, int argc, char** argv);

    // For parsers without a Received model: the text of the "for" clause of a Received field
    // value, the words after the first "for" outside comments up to the last ';'. Empty when
    // there is none.
    static std::string_view ForClause(std::string_view receivedValue);
};
