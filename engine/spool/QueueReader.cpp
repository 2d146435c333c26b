/*
 * Reads the sender line, then one address per LF-ended line until the first line without LF or the
 * end of the file.
 */
#include "engine/spool/QueueReader.h"

#include "engine/files/TextFileReader.h"

std::optional<QueueReader::Recipients> QueueReader::readRecipients(FileSystem& files,
                                                                   const std::string& path) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return std::nullopt;
    Recipients result;
    // A file with no whole first line gives a result without addresses.
    if (file.readLine(result.sender) != TextFileReader::LineResult::Line) return result;
    std::string line;
    while (file.readLine(line) == TextFileReader::LineResult::Line) {
        result.addresses.push_back(line);
    }
    return result;
}
