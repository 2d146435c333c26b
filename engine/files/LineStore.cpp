#include "engine/files/LineStore.h"

#include <unistd.h>

#include <cstdio>

#include "engine/text/TextFileReader.h"
#include "engine/text/TextFileWriter.h"

bool LineStore::contains(const std::string& path, std::string_view key) {
    TextFileReader file(path);
    if (!file.isOpen()) return false;
    std::string line;
    while (file.readLine(line) == TextFileReader::LineResult::Line) {
        if (line == key) return true;
    }
    return false;
}

void LineStore::prepend(const std::string& path, const std::string& tempPath, std::string_view key,
                        std::size_t keep) {
    if (key.find('\n') != std::string_view::npos) return;
    TextFileWriter temp(tempPath, TextFileWriter::Mode::Truncate);
    if (!temp.isOpen()) return;
    std::string line(key);
    line.push_back('\n');
    temp.write(line);

    TextFileReader store(path);
    std::size_t copied = 1;
    while (store.isOpen() && copied < keep &&
           store.readLine(line) == TextFileReader::LineResult::Line) {
        line.push_back('\n');
        temp.write(line);
        ++copied;
    }
    if (!temp.close() || std::rename(tempPath.c_str(), path.c_str()) != 0) {
        ::unlink(tempPath.c_str());
    }
}
