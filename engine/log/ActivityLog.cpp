#include "engine/log/ActivityLog.h"

#include "engine/text/TextMode.h"
#include "engine/text/TimeText.h"

namespace {
// The callers' texts are C strings: a NUL ends a text.
std::string_view untilNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Far above any text the gateway writes of its own; only what a server or a message sent runs
// past it.
constexpr std::size_t kMessageLimit = 4096;

// The message as logged: an overlong one is cut, and says so and how long it was.
std::string loggedMessage(std::string_view message) {
    message = untilNul(message);
    if (message.size() <= kMessageLimit) return std::string(message);
    return std::string(message.substr(0, kMessageLimit)) +
           "... [cut: " + std::to_string(message.size()) + " bytes in all]";
}
}  // namespace

ActivityLog::ActivityLog(WorkFolder folder, const Clock& clock, ActivityDisplay* display)
    : folder_(std::move(folder)), clock_(clock), display_(display) {}

void ActivityLog::reopen() {
    MutexLock lock(mutex_);
    pop3File_ = {};
    smtpFile_ = {};
}

std::optional<LogSpan> ActivityLog::append(OpenFile& file, const std::string& path,
                                           std::string_view line) {
    if (!file.writer || file.path != path) {
        file.path = path;
        file.writer = std::make_unique<TextFileWriter>(folder_.fileSystem(), path,
                                                       TextFileWriter::Mode::Append);
        FileSystem::FileInfo info;
        file.end.reset();
        if (file.writer->isOpen() &&
            folder_.fileSystem().stat(path, FileSystem::Links::Follow, info).ok()) {
            file.end = info.size;
        }
    }
    file.writer->write(line);
    // A line that cannot be written is dropped (see the header): the row still shows it, and a
    // log must never stop the mail. The file is opened anew for the next line, and its size
    // taken again, since part of the line may have reached it.
    if (!file.writer->flush().ok()) {
        file.writer.reset();
        return std::nullopt;
    }
    if (!file.end) return std::nullopt;
    LogSpan span{path.substr(path.rfind('/') + 1), *file.end, TextMode::encode(line).size()};
    *file.end += span.length;
    return span;
}

void ActivityLog::WritePop3Log(std::string_view type, std::string_view server,
                               std::string_view name, std::string_view message) {
    write(ActivityListId::Pop3, type, server, name, message);
}

void ActivityLog::WriteSmtpLog(std::string_view type, std::string_view server,
                               std::string_view name, std::string_view message) {
    write(ActivityListId::Smtp, type, server, name, message);
}

std::string ActivityLog::formatLine(const LocalTime& now, std::string_view type,
                                    std::string_view server, std::string_view name,
                                    std::string_view message) {
    std::string line = TimeText::clock(now);
    for (std::string_view field : {type, server, name, message}) {
        line.push_back(' ');
        line.append(untilNul(field));
    }
    line.append("\r\n");
    return line;
}

ActivityLog::Written ActivityLog::write(ActivityListId which, std::string_view type,
                                        std::string_view server, std::string_view name,
                                        std::string_view message, std::string_view pair) {
    const bool pop3 = which == ActivityListId::Pop3;
    MutexLock lock(mutex_);
    const LocalTime now = clock_.now();

    ActivityRow row{TimeText::dayMonthClock(now), std::string(untilNul(type)),
                    std::string(untilNul(server)), std::string(untilNul(name)),
                    loggedMessage(message)};
    row.pair = pair;
    std::size_t rowCount = (pop3 ? pop3List_ : smtpList_).addNewest(row);
    if (display_ != nullptr) display_->activityRowAdded(which, row, rowCount);

    return {row.number, append(pop3 ? pop3File_ : smtpFile_,
                               pop3 ? folder_.pop3LogFile(now) : folder_.smtpLogFile(now),
                               formatLine(now, type, server, name, row.description))};
}

void ActivityLog::pairRows(ActivityListId which, const std::vector<std::uint64_t>& rows,
                           const std::string& pair) {
    if (rows.empty()) return;
    // Under the lock, so that the display learns it after the rows and before any later one.
    MutexLock lock(mutex_);
    (which == ActivityListId::Pop3 ? pop3List_ : smtpList_).setPair(rows, pair);
    if (display_ != nullptr) display_->activityRowsPaired(which, rows, pair);
}
