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

    // The message payload whole (see MessagePayload, which the upload reads it through piece by
    // piece). Nothing when the file cannot be opened.
    static std::optional<std::string> readMessage(FileSystem& files, const std::string& path);

    // The sender and the recipients of a recipient file; nothing when it cannot be opened.
    static std::optional<Recipients> readRecipients(FileSystem& files, const std::string& path);
};
