// QueueReader: reads the recipient file of a queue pair back as the SMTP upload uses it (the
// message file is read piece by piece through MessagePayload).
//
// The file is read through the text-mode translation. Only lines ended by LF count, except the
// sender line, which is used even without one. Called by the SMTP worker thread, and by the trace.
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

    // The sender and the recipients of a recipient file; nothing when it cannot be opened.
    static std::optional<Recipients> readRecipients(FileSystem& files, const std::string& path);
};
