// TextFileReader: reads one data file of the work folder through the text-mode translation.
//
// Opens the file through the work folder's FileSystem in its constructor and closes it in its
// destructor; the translation (stored CR LF read as LF) is that of TextMode. Used by one thread at
// a time. A read error counts as the end of the file, so a damaged file reads as a shorter one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/files/FileSystem.h"
#include "engine/text/TextMode.h"

class TextFileReader {
public:
    enum class Access { Read, ReadWrite };
    enum class LineResult {
        Line,      // a line ended by LF; `line` holds it without the LF
        Fragment,  // the last bytes of the file, not ended by LF; `line` holds them
        End,       // nothing left; `line` is empty
    };

    // ReadWrite opens the file for update, as the configuration and the counter are opened: a
    // file that may be read but not written then counts as not openable.
    TextFileReader(FileSystem& fileSystem, const std::string& path, Access access = Access::Read);
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Why the file could not be opened; ok when it is open.
    const Status& openStatus() const { return openStatus_; }

    // Copies up to `size` translated bytes to `out`; returns how many (0 at the end).
    std::size_t read(char* out, std::size_t size);

    // Reads the next line. Lines of any length are returned whole.
    LineResult readLine(std::string& line);

private:
    // Refills buffer_ from the file; false at the end.
    bool fill();

    std::unique_ptr<File> file_;
    Status openStatus_;
    bool atEnd_ = false;
    TextMode::Decoder decoder_;
    std::string buffer_;
    std::size_t position_ = 0;
};
