/*
 * Reads and rewrites one-key-per-line files through TextFileReader and TextFileWriter on the given
 * FileSystem. contains scans the lines in order and stops at the first equal one. prepend and
 * remove each build a whole new file at tempPath and rename it over path, so a reader sees either
 * the old store or the new one.
 */
#include "engine/files/LineStore.h"

#include <algorithm>
#include <cerrno>

#include "engine/text/TextFileReader.h"
#include "engine/text/TextFileWriter.h"

bool LineStore::contains(FileSystem& files, const std::string& path, std::string_view key) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return false;
    std::string line;
    while (file.readLine(line) == TextFileReader::LineResult::Line) {
        if (line == key) return true;
    }
    return false;
}

Status LineStore::prepend(FileSystem& files, const std::string& path, const std::string& tempPath,
                          std::string_view key, std::size_t keep) {
    // Checked before anything is opened, so a rejected key touches no file.
    if (key.find('\n') != std::string_view::npos) {
        return Status::corruption(path, "a key holding a line feed cannot be stored");
    }
    TextFileWriter temp(files, tempPath, TextFileWriter::Mode::Truncate);
    if (!temp.isOpen()) return temp.status();
    std::string line(key);
    line.push_back('\n');
    temp.write(line);

    TextFileReader store(files, path);
    // A missing store (ENOENT) is a first prepend, and the new file holds the key alone. Any other
    // open failure abandons the temporary file instead.
    if (!store.isOpen() && store.openStatus().errorNumber() != ENOENT) {
        (void)temp.close();
        (void)files.unlink(tempPath);
        return store.openStatus();
    }
    // Counts the key already written: with keep 3 the loop copies at most two old lines, and with
    // keep 0 or 1 it copies none.
    std::size_t copied = 1;
    while (store.isOpen() && copied < keep &&
           store.readLine(line) == TextFileReader::LineResult::Line) {
        line.push_back('\n');
        temp.write(line);
        ++copied;
    }
    Status status = temp.close();
    if (status.ok()) status = files.rename(tempPath, path);
    // Whatever failed, no temporary file stays behind; the store keeps its old lines.
    if (!status.ok()) (void)files.unlink(tempPath);
    return status;
}

Status LineStore::remove(FileSystem& files, const std::string& path, const std::string& tempPath,
                         const std::vector<std::string>& keys) {
    std::string kept;
    bool dropped = false;
    {
        TextFileReader store(files, path);
        // There is nothing to remove from a store that does not exist, so that case is ok.
        if (!store.isOpen()) {
            return store.openStatus().errorNumber() == ENOENT ? Status() : store.openStatus();
        }
        std::string line;
        while (store.readLine(line) == TextFileReader::LineResult::Line) {
            if (std::find(keys.begin(), keys.end(), line) != keys.end()) {
                dropped = true;
                continue;
            }
            kept.append(line);
            kept.push_back('\n');
        }
    }
    // No line matched, so the file is left untouched and no rename happens.
    if (!dropped) return {};
    TextFileWriter temp(files, tempPath, TextFileWriter::Mode::Truncate);
    temp.write(kept);
    Status status = temp.close();
    if (status.ok()) status = files.rename(tempPath, path);
    if (!status.ok()) (void)files.unlink(tempPath);
    return status;
}
