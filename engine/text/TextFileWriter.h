// TextFileWriter: writes one data file of the work folder through the text-mode translation.
//
// Opens (creating or truncating, or appending) in its constructor; every LF written is stored as
// CR LF. Output is collected and written in large pieces; close() reports whether every byte
// reached the file. Used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

class TextFileWriter {
public:
    enum class Mode {
        Truncate,  // create, or empty an existing file
        Append,    // create, or add to the end; each flush lands at the end even when another
                   // writer appended meanwhile
    };

    // `permissions` apply when the file is created (before the umask).
    TextFileWriter(const std::string& path, Mode mode, mode_t permissions = 0666);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // True while every write so far succeeded.
    bool good() const { return fd_ >= 0 && !failed_; }

    // Queues `text`, translated. Returns good().
    bool write(std::string_view text);
    // Sets the file's mode bits exactly, whatever the umask or an earlier file had.
    bool setPermissions(mode_t permissions);
    // Writes what is queued.
    bool flush();
    // Flushes and closes; true when everything was written.
    bool close();

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string pending_;
};
