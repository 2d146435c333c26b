/*
 * Parses the data block of a CAPA reply into capability names and SASL mechanisms, and answers
 * whether a given one is present. parse splits the block at LF, drops a trailing CR, splits each
 * line at spaces and tabs and keeps the first word, upper-cased, as a name. Only a line whose name
 * is SASL adds its remaining words as mechanisms. has and offersSasl upper-case the asked name and
 * search the stored list linearly, so lookups ignore ASCII case.
 */
#include "protocol/VqPopCapabilities.h"

#include <algorithm>

namespace {

// Only ASCII a to z change; every other byte, non-ASCII included, is kept as it is.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The words of one line, split at spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while ((start = line.find_first_not_of(" \t", start)) != std::string_view::npos) {
        // For the last word find_first_of gives npos; min clamps it to the line's size, so substr
        // takes the rest of the line.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        found.push_back(line.substr(start, end - start));
        start = end;
    }
    return found;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), upper(name)) != list.end();
}

}  // namespace

VqPopCapabilities VqPopCapabilities::parse(std::string_view dataBlock) {
    VqPopCapabilities capabilities;
    while (!dataBlock.empty()) {
        std::size_t end = dataBlock.find('\n');
        if (end == std::string_view::npos) end = dataBlock.size();
        std::string_view line = dataBlock.substr(0, end);
        // When the last line has no LF, end equals the size, and min keeps remove_prefix inside
        // the view.
        dataBlock.remove_prefix(std::min(end + 1, dataBlock.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> lineWords = words(line);
        // A blank or whitespace-only line adds no name.
        if (lineWords.empty()) continue;
        capabilities.names_.push_back(upper(lineWords.front()));
        if (capabilities.names_.back() == "SASL") {
            for (std::size_t i = 1; i < lineWords.size(); ++i) {
                capabilities.mechanisms_.push_back(upper(lineWords[i]));
            }
        }
    }
    return capabilities;
}

bool VqPopCapabilities::has(std::string_view name) const {
    return contains(names_, name);
}

bool VqPopCapabilities::offersSasl(std::string_view mechanism) const {
    return contains(mechanisms_, mechanism);
}
