/*
 * Runs the Python reference script as a child process and loads its tab-separated result file into
 * a map keyed by the name each "M" line gives. Run writes the list of names into workDir, starts
 * the interpreter with posix_spawn (no shell, the current environment passed on), waits for a zero
 * exit and then calls ReadResults. ReadResults accepts the line kinds M (start of a message), A,
 * I, D, R and a closing E, and needs the E to count the file as complete. Field values arrive
 * escaped and go through Unescape.
 */
#include "tests/corpus/PythonReference.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// The process environment, handed unchanged to the child by posix_spawn.
extern char** environ;

namespace {

// Always returns at least one part: an empty line gives {""} and "a\t\tb" gives {"a", "", "b"}, so
// f[0] is always safe to read.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string PythonReference::Unescape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character is copied as it is.
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        if (c == 't') {
            out += '\t';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 'x' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                   HexDigit(value[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool PythonReference::ReadResults(const std::string& path,
                                  std::map<std::string, MessageFacts>& facts, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // The map is only cleared once the file opens; a later error leaves the entries read so far in
    // it.
    facts.clear();
    MessageFacts* current = nullptr;
    std::string line;
    bool complete = false;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        const std::string& kind = f[0];
        if (kind == "E") {
            // Anything after the E line is never read.
            complete = true;
            break;
        }
        if (kind == "M" && f.size() == 2) {
            // A repeated M for the same name resumes that entry, and later lines append to its
            // vectors.
            current = &facts[f[1]];
            continue;
        }
        // A non-M line before any M stops reading; since no E has been seen, this is reported as
        // an incomplete file rather than an unexpected line.
        if (!current) break;
        if (kind == "A" && f.size() == 4) {
            FactMailbox mailbox{Unescape(f[2]), Unescape(f[3])};
            // An A line with a field name other than from, to or cc is accepted and dropped.
            if (f[1] == "from") current->from.push_back(mailbox);
            if (f[1] == "to") current->to.push_back(mailbox);
            if (f[1] == "cc") current->cc.push_back(mailbox);
        } else if (kind == "I" && f.size() == 3) {
            current->hasMessageId = true;
            current->messageId = {Unescape(f[1]), Unescape(f[2])};
        } else if (kind == "D" && f.size() == 2) {
            current->hasDate = true;
        } else if (kind == "D" && f.size() == 3) {
            current->hasDate = current->dateParsed = true;
            current->dateUtc = std::atoll(f[1].c_str());
            current->dateHasZone = f[2] == "1";
        } else if (kind == "R" && f.size() == 4) {
            current->receivedFor.push_back(
                {std::atoi(f[1].c_str()), {Unescape(f[2]), Unescape(f[3])}});
        } else {
            error = path + ": unexpected line: " + line;
            return false;
        }
    }
    // Also reached when the file ends without E, as when the script stops part way.
    if (!complete) {
        error = path + " is incomplete: the Python side did not finish";
        return false;
    }
    return true;
}

bool PythonReference::Run(const std::string& python, const std::string& script,
                          const std::string& root, const std::vector<std::string>& names,
                          const std::string& workDir, std::map<std::string, MessageFacts>& facts,
                          std::string& error) {
    // Fixed names inside workDir: each run overwrites the previous list and result.
    const std::string listPath = workDir + "/python-reference-files.txt";
    const std::string outPath = workDir + "/python-reference.tsv";
    {
        std::ofstream list(listPath, std::ios::binary | std::ios::trunc);
        for (const std::string& name : names) list << name << '\n';
        if (!list.flush()) {
            error = "cannot write " + listPath;
            return false;
        }
    }
    std::vector<std::string> args = {python, script, root, listPath, outPath};
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive until posix_spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so python must be a path to the interpreter; rc is an
    // errno value.
    if (const int rc = posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ);
        rc != 0) {
        error = "cannot start " + python + " (" + std::to_string(rc) + ")";
        return false;
    }
    int status = 0;
    // A child killed by a signal, or exiting with any non-zero code, fails the run; the raw wait
    // status is put into the message.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = python + " " + script + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return ReadResults(outPath, facts, error);
}
