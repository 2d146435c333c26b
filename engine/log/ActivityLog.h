// ActivityLog: reports each step of the gateway as a row of an activity list and as a line of
// the day's log file.
//
// WritePop3Log serves the POP3 and dial-up side (LOGS/POP3-<date>.LOG, the upper list),
// WriteSmtpLog the SMTP side (LOGS/SMTP-<date>.LOG, the lower list). The date is taken from the
// clock at every call, so a new file begins at local midnight. Each file stays open for appending
// while its day lasts (one write per line, no open and close), until reopen() asks for the files to
// be opened anew, as after a log rotation. Each line is
// "HH:MM:SS type server name text" plus CR LF as written, stored through the text-mode
// translation (so it ends CR CR LF on disk), through the work folder's FileSystem. A line that
// cannot be written is dropped silently; the row stays. write() also says where each line went
// (LogSpan), counted from the file's size when it was opened: the work folder's lock makes this
// log the only writer of its files. A message over 4096 bytes (a server's reply, say) is cut
// there, in the row and the file alike, and ends "... [cut: N bytes in all]".
// Safe to call from any thread: calls are serialised, so lines never interleave. The display
// (optional) and the clock must outlive the log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/TextFileWriter.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityDisplay.h"
#include "engine/log/ActivityList.h"
#include "engine/log/LogSpan.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

class ActivityLog {
public:
    using ActivityListId = ActivityDisplay::ActivityListId;

    ActivityLog(WorkFolder folder, const Clock& clock, ActivityDisplay* display = nullptr);

    // A row of no message.
    void WritePop3Log(std::string_view type, std::string_view server, std::string_view name,
                      std::string_view message);
    void WriteSmtpLog(std::string_view type, std::string_view server, std::string_view name,
                      std::string_view message);

    // What became of one entry: the row's number in its list, and where its line lies in the
    // day's log file (nothing when the line could not be written or its place is not known).
    struct Written {
        std::uint64_t row = 0;
        std::optional<LogSpan> line;
    };
    // Adds a row to `list` and a line to that side's log file, as WritePop3Log and WriteSmtpLog
    // do; the row carries `pair`, the queue pair whose download or delivery it is a step of
    // (empty for none). MessageActivity writes a message's steps through this.
    Written write(ActivityListId list, std::string_view type, std::string_view server,
                  std::string_view name, std::string_view message, std::string_view pair = {});
    // Gives `pair` to the rows numbered `rows` of `list`, written before it was known, in the
    // list and on the display.
    void pairRows(ActivityListId list, const std::vector<std::uint64_t>& rows,
                  const std::string& pair);

    // Closes the open log files; the next line opens its file again (SIGHUP, log rotation).
    void reopen();

    const ActivityList& pop3List() const { return pop3List_; }
    const ActivityList& smtpList() const { return smtpList_; }

    // The file line of one entry, as written before the newline translation.
    static std::string formatLine(const LocalTime& now, std::string_view type,
                                  std::string_view server, std::string_view name,
                                  std::string_view message);

private:
    // One day's log file of one side, while it is open.
    struct OpenFile {
        std::string path;
        std::unique_ptr<TextFileWriter> writer;
        std::optional<std::uint64_t> end;  // its size as stored; nothing when not known
    };

    // Appends `line` to the file at `path`, opening it when another one (or none) is open; where
    // it went, when it was written.
    std::optional<LogSpan> append(OpenFile& file, const std::string& path, std::string_view line)
        REQUIRES(mutex_);

    const WorkFolder folder_;
    const Clock& clock_;
    ActivityDisplay* const display_;
    // Keeps a line's row, its display and its file line in one order across the threads.
    Mutex mutex_;
    ActivityList pop3List_;
    ActivityList smtpList_;
    OpenFile pop3File_ GUARDED_BY(mutex_);
    OpenFile smtpFile_ GUARDED_BY(mutex_);
};
