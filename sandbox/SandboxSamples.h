// SandboxSamples: the mail the sandbox places in its POP3 mailboxes: our own samples, one
// subfolder per mailbox, plus a few real-world messages from the fetched corpus when it is there.
// A plain value; load() only reads files.
#pragma once

#include <map>
#include <string>
#include <vector>

struct SampleMessage {
    std::string name;   // the file it came from, for the sandbox's own output
    std::string bytes;  // as POP3 will serve it (no mbox "From " line)
};

struct SandboxSamples {
    // The mailbox that receives the corpus messages.
    static constexpr const char* kCorpusMailbox = "support";
    static constexpr std::size_t kCorpusMessages = 3;

    std::map<std::string, std::vector<SampleMessage>> byMailbox;

    // Every *.eml of each subfolder of `samplesDir` in name order, then up to kCorpusMessages of
    // the corpus's ham set. Nothing (and `error` set) when the samples cannot be read.
    static SandboxSamples load(const std::string& samplesDir, const std::string& corpusDir,
                               std::string& error);
    std::size_t corpusCount = 0;
};
