// The real-world mail corpora that scripts/fetch-corpora.sh puts under .cache/corpora, read into
// memory the way a POP3 server would hand each message over: without an mbox "From " envelope
// line and with CR LF line ends. Used by the corpus test and the parse benchmarks; any thread, no
// shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CorpusMessage {
    std::string name;  // path relative to the corpus root, for reports
    std::string text;  // the message as POP3 delivers it
};

class CorpusSet {
public:
    // The corpus root: $VQ_CORPUS_DIR when set, else <sourceDir>/.cache/corpora.
    static std::string Root(const std::string& sourceDir);

    // The names (relative to root) of every message file of every set, in a stable order. Fails
    // with a message naming the missing set when a set folder is absent or empty.
    static bool ListFiles(const std::string& root, std::vector<std::string>& names,
                          std::string& error);

    // Reads every message of ListFiles. Fails like ListFiles, or when a file cannot be read.
    static bool Load(const std::string& root, std::vector<CorpusMessage>& messages,
                     std::string& error);

    // Drops a leading mbox "From " line and turns every LF not preceded by CR into CR LF.
    static std::string Pop3Text(std::string_view raw);
};
