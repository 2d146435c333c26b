/*
 * Runs one parser's extraction function over a corpus loaded once into memory, and times whole
 * passes by process CPU time and by wall time. Run reads the flag pairs, loads the corpus and sums
 * its bytes. It then hands the timed loop to MeasurePasses and prints one line of figures.
 * ForClause is a separate helper that the extraction functions call to cut the "for" clause out of
 * a Received value.
 */
#include "bench/parse_harness.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/corpus/CorpusSet.h"

namespace {

// Reads the given clock as fractional seconds; for example, 2 s and 500000000 ns give 2.5.
double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Only space, tab, CR and LF count as white space here.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The measured passes, kept out of line so that callgrind can count this function alone
// (--toggle-collect='*MeasurePasses*'). Returns the values found by the last pass.
[[gnu::noinline]] size_t MeasurePasses(const std::vector<CorpusMessage>& corpus,
                                       ParseHarness::Extract extract, long passes, double seconds,
                                       long& done, double& cpu) {
    size_t values = 0;
    done = 0;
    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    // The do-while always runs at least one whole pass, even with --seconds 0. A positive pass
    // count takes precedence over the CPU-seconds limit. Only the last pass's count is kept, so
    // the printed values are one pass's total.
    do {
        size_t passValues = 0;
        for (const CorpusMessage& m : corpus) passValues += extract(m.text);
        values = passValues;
        ++done;
        cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    } while (passes > 0 ? done < passes : cpu < seconds);
    return values;
}

}  // namespace

int ParseHarness::Run(const char* parserName, Extract extract, int argc, char** argv) {
    double seconds = 3.0;
    long passes = 0;
    // Arguments are read in pairs, and a trailing unpaired argument is ignored. Any other flag
    // prints the usage line and returns 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--passes") == 0) {
            passes = std::atol(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S | --passes N]\n", argv[0]);
            return 2;
        }
    }
    std::vector<CorpusMessage> corpus;
    std::string error;
    if (!CorpusSet::Load(CorpusSet::Root(VQ_SOURCE_DIR), corpus, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const CorpusMessage& m : corpus) bytes += m.text.size();

    long done = 0;
    double cpu = 0;
    const double wallStart = Seconds(CLOCK_MONOTONIC);
    const size_t values = MeasurePasses(corpus, extract, passes, seconds, done, cpu);
    const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
    std::printf("parser=%s messages=%zu bytes=%zu passes=%ld cpu_s=%.3f wall_s=%.3f values=%zu\n",
                parserName, corpus.size(), bytes, done, cpu, wall, values);
    return 0;
}

std::string_view ParseHarness::ForClause(std::string_view value) {
    // Cuts the value at its last ';' and then scans word by word. A word that begins with '(' runs
    // to its matching ')', counting nesting, so a "for" inside a comment is skipped.
    const size_t semicolon = value.rfind(';');
    if (semicolon != std::string_view::npos) value = value.substr(0, semicolon);
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && IsSpace(value[pos])) ++pos;
        if (pos >= value.size()) break;
        size_t end = pos;
        if (value[pos] == '(') {
            int depth = 0;
            for (; end < value.size(); ++end) {
                if (value[end] == '(') ++depth;
                if (value[end] == ')' && --depth == 0) break;
            }
            // Takes in the closing parenthesis; an unclosed comment runs to the end of the value.
            if (end < value.size()) ++end;
        } else {
            while (end < value.size() && !IsSpace(value[end])) ++end;
        }
        const std::string_view word = value.substr(pos, end - pos);
        // Matches "for" in any case by setting bit 0x20 on each letter. Trace "from a (x) for
        // <u@d> ;date": the cut leaves "from a (x) for <u@d> ", the words are from, a, (x) and
        // for, and the trimmed rest is "<u@d>".
        if (word.size() == 3 && (word[0] | 0x20) == 'f' && (word[1] | 0x20) == 'o' &&
            (word[2] | 0x20) == 'r') {
            std::string_view rest = value.substr(end);
            while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
            while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
            return rest;
        }
        pos = end;
    }
    return {};
}
