// TextFileWriter: writes one data file of the work folder through the text-mode translation.
//
// Opens (creating or truncating, or appending) through the work folder's FileSystem in its
// constructor; every LF written is stored as CR LF. Output is collected and written in large
// pieces; the first failure (of the open or of a write) is kept, and close() returns it. A writer
// destroyed without close() is closed and its outcome dropped, so anything that must be kept
// calls close(). Used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"

class TextFileWriter {
public:
    enum class Mode {
        Truncate,  // create, or empty an existing file
        Append,    // create, or add to the end; each flush lands at the end even when another
                   // writer appended meanwhile
    };

    // `permissions` apply when the file is created (before the umask).
    TextFileWriter(FileSystem& fileSystem, const std::string& path, Mode mode,
                   mode_t permissions = 0666);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // True while the file is open and every write so far succeeded.
    bool good() const { return isOpen() && status_.ok(); }
    // The first failure so far; ok while there was none.
    const Status& status() const { return status_; }

    // Queues `text`, translated. A failure shows in good(), status() and close().
    void write(std::string_view text);
    // Sets the file's mode bits exactly, whatever the umask or an earlier file had.
    Status setPermissions(mode_t permissions);
    // Writes what is queued.
    Status flush();
    // Flushes and closes; ok when every byte was written.
    Status close();

private:
    const std::string path_;
    std::unique_ptr<File> file_;
    Status status_;
    std::string pending_;
};
