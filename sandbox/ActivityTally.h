// ActivityTally: what the gateway's output lines say has happened, counted for the sandbox's
// summary: messages downloaded, skipped (duplicates, refused senders, oversized messages) and
// finished download passes. Fed one line at a time by one thread.
#pragma once

#include <string_view>

class ActivityTally {
public:
    void add(std::string_view line);

    int downloaded() const { return downloaded_; }
    int skipped() const { return skipped_; }
    // Of the skipped ones, those replaced by a warning copy (refused sender, size limit).
    int warningCopies() const { return warningCopies_; }
    int finishedDownloads() const { return finishedDownloads_; }
    bool lastDownloadHadErrors() const { return lastDownloadHadErrors_; }

private:
    int downloaded_ = 0;
    int skipped_ = 0;
    int warningCopies_ = 0;
    int finishedDownloads_ = 0;
    bool lastDownloadHadErrors_ = false;
};
