// QueueReader: reads the two files of a queue pair back as the SMTP upload uses them.
//
// Both files are read through the text-mode translation. Only lines ended by LF count, except the
// sender line, which is used even without one. Called by the SMTP worker thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/files/FileSystem.h"

class QueueReader {
public:
    struct Recipients {
        std::string sender;                  // the first line; empty for an empty file
        std::vector<std::string> addresses;  // the following lines ended by LF
    };

    // The message payload: every line of the message file that is ended by LF, each followed by
    // one LF (so a message stored as received carries its CR LF line ends again); a last fragment
    // without LF is left out. Nothing when the file cannot be opened.
    static std::optional<std::string> readMessage(FileSystem& files, const std::string& path);

    // The sender and the recipients of a recipient file; nothing when it cannot be opened.
    static std::optional<Recipients> readRecipients(FileSystem& files, const std::string& path);
};
