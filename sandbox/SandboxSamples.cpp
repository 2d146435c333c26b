/*
 * Reads the sample mail from disk into a map from mailbox name to messages, then tops up one
 * mailbox with real-world messages from the corpus. Files are taken in sorted name order, so every
 * start fills each mailbox in the same order. A sample that reads as empty fails the whole load,
 * whereas a corpus file that does is simply passed over.
 */
#include "sandbox/SandboxSamples.h"

#include <algorithm>
#include <filesystem>

#include "testing/peers/PeerFiles.h"

namespace fs = std::filesystem;

namespace {

// A missing or unreadable folder leaves the iterator at its end, which gives an empty list.
std::vector<fs::path> SortedFiles(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The corpus keeps each message as an mbox entry; POP3 serves no "From " envelope line.
std::string WithoutEnvelopeLine(std::string text) {
    // Only a leading "From " line is removed; a file with no newline becomes empty.
    if (text.rfind("From ", 0) == 0) {
        const std::size_t end = text.find('\n');
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
    return text;
}

}  // namespace

SandboxSamples SandboxSamples::load(const std::string& samplesDir, const std::string& corpusDir,
                                    std::string& error) {
    SandboxSamples samples;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(samplesDir, ec)) {
        if (!entry.is_directory(ec)) continue;
        for (const fs::path& file : SortedFiles(entry.path(), ".eml")) {
            std::string bytes = PeerFiles::Read(file.string());
            if (bytes.empty()) {
                error = "cannot read " + file.string();
                return {};
            }
            // Each subfolder's name becomes the mailbox key; for example, office/a.eml and
            // office/b.eml fill byMailbox["office"] in that order.
            samples.byMailbox[entry.path().filename().string()].push_back(
                {file.filename().string(), std::move(bytes)});
        }
    }
    if (samples.byMailbox.empty()) {
        error = "no sample mail in " + samplesDir;
        return {};
    }
    // A missing corpus yields no files, so loading still succeeds with corpusCount 0.
    const fs::path ham = fs::path(corpusDir) / "spam-assassin/package/data/easy-ham-1";
    for (const fs::path& file : SortedFiles(ham, ".txt")) {
        // Stops at kCorpusMessages (3). With five readable ham files, the first three by name go
        // to support.
        if (samples.corpusCount == kCorpusMessages) break;
        std::string bytes = WithoutEnvelopeLine(PeerFiles::Read(file.string()));
        if (bytes.empty()) continue;
        samples.byMailbox[kCorpusMailbox].push_back(
            {"corpus easy-ham-1/" + file.filename().string(), std::move(bytes)});
        ++samples.corpusCount;
    }
    return samples;
}
