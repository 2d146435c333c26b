#include "engine/spool/QueueReader.h"

#include "engine/spool/MessagePayload.h"

#include "engine/files/TextFileReader.h"

std::optional<std::string> QueueReader::readMessage(FileSystem& files, const std::string& path) {
    std::optional<MessagePayload> file = MessagePayload::open(files, path);
    if (!file) return std::nullopt;
    std::string payload;
    for (std::string_view piece = file->next(); !piece.empty(); piece = file->next()) {
        payload.append(piece);
    }
    return payload;
}

std::optional<QueueReader::Recipients> QueueReader::readRecipients(FileSystem& files,
                                                                   const std::string& path) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return std::nullopt;
    Recipients result;
    if (file.readLine(result.sender) != TextFileReader::LineResult::Line) return result;
    std::string line;
    while (file.readLine(line) == TextFileReader::LineResult::Line) {
        result.addresses.push_back(line);
    }
    return result;
}
