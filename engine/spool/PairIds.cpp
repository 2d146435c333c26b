/*
 * Stores a pair's two keys as two LF-ended lines and reads them back, refusing anything else as a
 * corruption.
 */
#include "engine/spool/PairIds.h"

#include "engine/files/TextFileReader.h"
#include "engine/files/TextFileWriter.h"

Status PairIds::write(FileSystem& files, const std::string& path, const PairIds& ids) {
    // Each key takes exactly one line, so a key holding LF would read back as different keys.
    if (ids.uid.find('\n') != std::string::npos ||
        ids.messageIdKey.find('\n') != std::string::npos) {
        return Status::corruption(path, "a key holding a line feed cannot be stored");
    }
    TextFileWriter file(files, path, TextFileWriter::Mode::Truncate);
    file.write(ids.uid + "\n" + ids.messageIdKey + "\n");
    return file.close();
}

Status PairIds::read(FileSystem& files, const std::string& path, PairIds& ids) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return file.openStatus();
    // Both lines must end in LF, so a file cut off after its first line is refused, while empty
    // keys, as in "\n\n", are accepted.
    if (file.readLine(ids.uid) != TextFileReader::LineResult::Line ||
        file.readLine(ids.messageIdKey) != TextFileReader::LineResult::Line ||
        ids.uid.find('\0') != std::string::npos ||
        ids.messageIdKey.find('\0') != std::string::npos) {
        return Status::corruption(path, "not the two lines of a pair's keys");
    }
    return {};
}
