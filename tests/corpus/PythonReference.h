// Runs tests/corpus/python_reference.py with Debian's Python over a list of corpus files and
// reads back what Python's email package (compat32) found in each message. Test thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/corpus/MessageFacts.h"

class PythonReference {
public:
    // Writes the list of names into workDir, runs the interpreter on it (no shell) and reads the
    // result. On failure returns false with a message saying what went wrong.
    static bool Run(const std::string& python, const std::string& script, const std::string& root,
                    const std::vector<std::string>& names, const std::string& workDir,
                    std::map<std::string, MessageFacts>& facts, std::string& error);

    // Reads a result file as written by the script (exposed for the test of the reader itself).
    static bool ReadResults(const std::string& path, std::map<std::string, MessageFacts>& facts,
                            std::string& error);

    // Undoes the script's escaping of \t \n \r \\ and \xNN.
    static std::string Unescape(const std::string& value);
};
