/*
 * Scans a line file through TextFileReader for an exact whole-line match, stopping at the first
 * hit or at the first result other than Line.
 */
#include "engine/stores/LineStore.h"

#include "engine/files/TextFileReader.h"

bool LineStore::contains(FileSystem& files, const std::string& path, std::string_view key) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return false;
    std::string line;
    while (file.readLine(line) == TextFileReader::LineResult::Line) {
        if (line == key) return true;
    }
    return false;
}
