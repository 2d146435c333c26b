#include "sandbox/ActivityTally.h"

namespace {

bool EndsWith(std::string_view line, std::string_view tail) {
    return line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail;
}

}  // namespace

void ActivityTally::add(std::string_view line) {
    // Activity entries end in their text; status lines repeat some texts with a prefix
    // ("Dialup/Pop3: ..."), so only the entries are counted.
    if (line.starts_with("Dialup/Pop3:") || line.starts_with("Local Smtp:") ||
        line.starts_with("Tooltip:")) {
        return;
    }
    if (EndsWith(line, "Message Body downloaded")) {
        ++downloaded_;
    } else if (line.find("Skipping duplicate message.") != std::string_view::npos) {
        ++skipped_;
    } else if (EndsWith(line, "Skipping message download due to unathurised sender") ||
               EndsWith(line, "Skipping message download. Size more then specified limit")) {
        ++skipped_;
        ++warningCopies_;
    } else if (EndsWith(line, "Finished downloading with error(s)")) {
        ++finishedDownloads_;
        lastDownloadHadErrors_ = true;
    } else if (EndsWith(line, "Finished downloading")) {
        ++finishedDownloads_;
        lastDownloadHadErrors_ = false;
    }
}
