/*
 * Implements the harness's spool-folder listing by name suffix and two text helpers that build
 * test messages and give their CR LF form.
 */
#include "tests/flow/FlowHarness.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> FlowHarness::files(WorkFolder::Folder which,
                                            const std::string& suffix) const {
    std::vector<std::string> out;
    // With the error code, a folder that cannot be opened lists as empty instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder().folder(which), ec)) {
        std::string name = entry.path().filename().string();
        // An empty suffix matches every name.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting makes results comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string WithCrLf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        // Each LF gets a CR before it, so "a\nb" becomes "a\r\nb".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Message(const std::string& headers, const std::string& body) {
    return headers + "Subject: test\n\n" + body;
}
