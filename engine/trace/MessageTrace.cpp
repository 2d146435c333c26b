/*
 * Traces messages through the road journal. The day files are read in name order and grouped into
 * one TracedMessage per queued event; deliveries, requeues and logged-line records join it by pair
 * name. find() selects messages by pair name, by Message-ID, or by sender and day. For a pair the
 * journal never saw, it falls back to the spool's recipient file, then adds each message's current
 * spool folder and daily log lines. text() renders a TraceResult for a reader and json() for
 * tools.
 */
#include "engine/trace/MessageTrace.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "engine/spool/QueueReader.h"
#include "engine/text/AsciiCase.h"

namespace {

// A day file or log larger than this is read only up to here: trace must not exhaust memory.
constexpr std::size_t kReadLimit = std::size_t{256} << 20;
// Searched in this order, so a pair present in several folders is reported under the first one.
constexpr const char* kSpoolFolders[] = {"RCV", "XMT", "FAILED"};

// Reads until `limit` is reached or passed by at most one 64 KiB chunk. An open failure gives an
// empty text; a read failure gives what was read so far.
std::string readFile(FileSystem& files, const std::string& path, std::size_t limit) {
    std::unique_ptr<File> file;
    if (!files.open(path, FileSystem::OpenMode::Read, 0, file).ok()) return {};
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while (bytes.size() < limit && file->read(buffer, sizeof buffer, got).ok() && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// The lines of stored bytes without their line ends (the logs end theirs in CR CR LF).
std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // A last line without LF is still returned, and a trailing LF adds no empty line; all CRs
        // at a line's end are dropped.
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> readLines(FileSystem& files, const std::string& path) {
    return splitLines(readFile(files, path, kReadLimit));
}

// Trims spaces, then strips one pair of angle brackets: " <a@b> " becomes "a@b".
std::string withoutBrackets(std::string id) {
    while (!id.empty() && id.front() == ' ') id.erase(0, 1);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') return id.substr(1, id.size() - 2);
    return id;
}

// "FAILED/0-12.rcv", "0-12.rcp" or "0-12" as the pair's base name.
std::string pairName(std::string id) {
    const std::size_t slash = id.rfind('/');
    if (slash != std::string::npos) id.erase(0, slash + 1);
    // Any folder prefix is dropped first, then the suffixes are checked in the listed order:
    // "FAILED/0-12.rcv" gives "0-12".
    for (const char* suffix : {".rcv", ".rcp", ".RCV", ".RCP"}) {
        if (id.ends_with(suffix)) id.resize(id.size() - 4);
    }
    return id;
}

const RoadQueued* queuedOf(const TracedMessage& message) {
    // Only the first event counts. readJournal starts every message with its RoadQueued, while a
    // spool-only message has no events and yields null.
    if (message.events.empty()) return nullptr;
    return std::get_if<RoadQueued>(&message.events.front().record);
}

// Gives `logged` to the latest download or delivery of `message` that has no lines yet: its
// session recorded them once it had logged them all, after the event itself.
void attachLines(TracedMessage& message, const RoadLogged& logged) {
    // Walks backwards so the latest matching event is tried first; try_emplace fails for an event
    // that already has lines, so an earlier one is tried. A Download step matches RoadQueued
    // events, any other step RoadDelivery events.
    for (std::size_t i = message.events.size(); i-- > 0;) {
        const auto& record = message.events[i].record;
        const bool matches = logged.step == RoadLogged::Step::Download
                                 ? std::holds_alternative<RoadQueued>(record)
                                 : std::holds_alternative<RoadDelivery>(record);
        if (matches && message.logged.try_emplace(i, logged).second) return;
    }
}

// The messages of the journal, each with its events: a "queued" starts one, a delivery joins the
// message whose pair has that name, a requeue gives it its new name, and a "logged" record gives
// a download or a delivery of it the places of its lines.
std::vector<TracedMessage> readJournal(const WorkFolder& folder, TraceResult& result) {
    FileSystem& files = folder.fileSystem();
    std::vector<std::string> names;
    (void)files.list(folder.roadFolder(), names);
    // The listing's status is ignored. Only .jsonl names are kept, and they are sorted so the day
    // files are read in name order.
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".jsonl"); });
    std::sort(names.begin(), names.end());
    result.searched.push_back("the road journal " + folder.roadFolder() + " (" +
                              std::to_string(names.size()) + " day file(s))");
    std::vector<TracedMessage> messages;
    // Maps each pair name to the index of the message that holds it now; indexes, not pointers,
    // because messages grows.
    std::map<std::string, std::size_t> byPair;
    for (const std::string& name : names) {
        for (const std::string& line : readLines(files, folder.roadFolder() + "/" + name)) {
            std::optional<RoadEvent> event = RoadEvent::fromLine(line);
            // Lines that do not parse as a road event are skipped.
            if (!event) continue;
            if (const auto* q = std::get_if<RoadQueued>(&event->record)) {
                // A pair name queued again points to the new message from here on; the earlier
                // message keeps its events.
                byPair[q->pair] = messages.size();
                messages.push_back(TracedMessage{});
                messages.back().pair = q->pair;
                messages.back().events.push_back(std::move(*event));
            } else if (const auto* d = std::get_if<RoadDelivery>(&event->record)) {
                auto found = byPair.find(d->pair);
                // A delivery of a pair that was never queued in the journal is dropped.
                if (found != byPair.end()) messages[found->second].events.push_back(*event);
            } else if (const auto* r = std::get_if<RoadRequeued>(&event->record)) {
                auto found = byPair.find(r->from);
                if (found == byPair.end()) continue;
                const std::size_t index = found->second;
                // The old name is released, so later events under it no longer reach this message;
                // namesPair can still find the message by it.
                byPair.erase(found);
                byPair[r->to] = index;
                messages[index].pair = r->to;
                messages[index].events.push_back(*event);
            } else if (const auto* l = std::get_if<RoadLogged>(&event->record)) {
                auto found = byPair.find(l->pair);
                if (found != byPair.end()) attachLines(messages[found->second], *l);
            }
        }
    }
    return messages;
}

// True when the message has, or once had, `pair` as its name, through its queued event or the
// source of any requeue.
bool namesPair(const TracedMessage& message, const std::string& pair) {
    if (message.pair == pair) return true;
    for (const RoadEvent& event : message.events) {
        if (const auto* r = std::get_if<RoadRequeued>(&event.record); r && r->from == pair) {
            return true;
        }
        if (const auto* q = std::get_if<RoadQueued>(&event.record); q && q->pair == pair) {
            return true;
        }
    }
    return false;
}

WorkFolder::Folder folderNamed(const std::string& name) {
    if (name == "XMT") return WorkFolder::Folder::Xmt;
    if (name == "FAILED") return WorkFolder::Folder::Failed;
    // Any other name, "RCV" included, maps to Rcv.
    return WorkFolder::Folder::Rcv;
}

std::string spoolFolderOf(const WorkFolder& folder, const std::string& pair) {
    for (const char* name : kSpoolFolders) {
        FileSystem::FileInfo info;
        const std::string path =
            folder.queueFile(folderNamed(name), pair, WorkFolder::QueueFile::Message);
        // The message file's presence alone decides the folder; a stat failure of any kind counts
        // as absent.
        if (folder.fileSystem().stat(path, FileSystem::Links::Follow, info).ok()) return name;
    }
    return {};
}

// A pair the journal does not know, from its recipient file.
std::optional<TracedMessage> fromSpool(const WorkFolder& folder, const std::string& pair) {
    const std::string where = spoolFolderOf(folder, pair);
    if (where.empty()) return std::nullopt;
    TracedMessage message;
    message.pair = pair;
    message.folder = where;
    message.fromSpoolOnly = true;
    // When readRecipients gives nothing, the message keeps an empty sender and recipient list.
    if (auto recipients = QueueReader::readRecipients(
            folder.fileSystem(),
            folder.queueFile(folderNamed(where), pair, WorkFolder::QueueFile::Recipients))) {
        message.sender = recipients->sender;
        message.recipients = recipients->addresses;
    }
    return message;
}

// "2026-12-13 07:30:01" as a day for the log file names.
std::optional<LocalTime> dayOf(const std::string& time) {
    LocalTime day;
    // Only the leading year-month-day is read; the clock part is ignored and the other fields stay
    // as constructed.
    if (std::sscanf(time.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day) != 3) {
        return std::nullopt;
    }
    return day;
}

std::string fileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The daily log files a trace reads, each once.
class LogFiles {
public:
    explicit LogFiles(const WorkFolder& folder) : folder_(folder) {}

    // The stored bytes of `span`, whole lines of its file; nothing when the file does not hold
    // them there (a name that is not one of LOGS, a file cut or replaced since).
    std::optional<std::string_view> bytesOf(const LogSpan& span) {
        // Empty spans are refused, as are names that start with a dot or hold a slash, so a span
        // can only name a file directly inside LOGS.
        if (span.file.empty() || span.file.front() == '.' ||
            span.file.find('/') != std::string::npos || span.length == 0) {
            return std::nullopt;
        }
        // Each file is read once per trace and kept in files_. A file that cannot be read is
        // cached as empty, so all its spans fail the range check.
        auto [file, added] = files_.try_emplace(span.file);
        if (added) {
            file->second =
                readFile(folder_.fileSystem(),
                         folder_.folder(WorkFolder::Folder::Logs) + "/" + span.file, kReadLimit);
        }
        const std::string& bytes = file->second;
        // Written so it cannot overflow: offset 10 and length 5 in a 12-byte file fail because 5 >
        // 12 - 10.
        if (span.offset > bytes.size() || span.length > bytes.size() - span.offset) {
            return std::nullopt;
        }
        const std::string_view lines = std::string_view(bytes).substr(span.offset, span.length);
        const bool startsALine = span.offset == 0 || bytes[span.offset - 1] == '\n';
        // The span must begin at the start of the file or right after an LF, and end on an LF, so
        // only whole lines are returned.
        if (!startsALine || lines.back() != '\n') return std::nullopt;
        return lines;
    }

private:
    // A reference: the LogFiles must not outlive the WorkFolder it was given.
    const WorkFolder& folder_;
    std::map<std::string, std::string> files_;
};

// The log lines of each download and delivery of the message, at the places the journal gives;
// a note for each whose lines cannot be shown.
void addLogLines(const WorkFolder& folder, LogFiles& logs, TracedMessage& message) {
    for (std::size_t i = 0; i < message.events.size(); ++i) {
        const RoadEvent& event = message.events[i];
        const bool download = std::holds_alternative<RoadQueued>(event.record);
        if (!download && !std::holds_alternative<RoadDelivery>(event.record)) continue;
        const std::string step =
            std::string(download ? "its download" : "its delivery") + " at " + event.time;
        // logged is keyed by the event's index in events, as attachLines filled it.
        const auto logged = message.logged.find(i);
        if (logged == message.logged.end()) {
            const std::optional<LocalTime> day = dayOf(event.time);
            std::string note = "the road journal does not say where the log lines of " + step +
                               " are (it was recorded before the journal kept their places, or "
                               "its session was cut short)";
            if (day) {
                // The note names the day's POP3 or SMTP log file only when the event time yields a
                // day.
                note += "; look in " +
                        fileName(download ? folder.pop3LogFile(*day) : folder.smtpLogFile(*day));
            }
            message.logNotes.push_back(std::move(note));
            continue;
        }
        if (logged->second.lines.empty()) {
            message.logNotes.push_back("none of the log lines of " + step +
                                       " could be written to the daily log");
        }
        std::string notHeldBy;  // the first file that no longer holds its span
        for (const LogSpan& span : logged->second.lines) {
            const std::optional<std::string_view> bytes = logs.bytesOf(span);
            if (!bytes) {
                // Only the first failing file is named; the lines of the other spans are still
                // shown.
                if (notHeldBy.empty()) notHeldBy = span.file;
                continue;
            }
            for (const std::string& line : splitLines(*bytes)) {
                // Each shown line is prefixed by the name of its file.
                message.logLines.push_back(span.file + " " + line);
            }
        }
        if (!notHeldBy.empty()) {
            message.logNotes.push_back(notHeldBy + " no longer holds the log lines of " + step +
                                       " where the road journal places them");
        }
    }
}

}  // namespace

TraceResult MessageTrace::find(const WorkFolder& folder, const TraceQuery& query) {
    TraceResult result;
    // The whole journal is read on every find, whatever the query.
    std::vector<TracedMessage> all = readJournal(folder, result);
    const std::string id = withoutBrackets(query.id);
    const std::string pair = pairName(id);
    const std::string sender = AsciiCase::upper(query.sender);

    // An id without '@' is taken as a pair name, an id with '@' as a Message-ID, and no id at all
    // selects by sender and day.
    if (!id.empty() && id.find('@') == std::string::npos) {
        // A pair name: the latest message that has it now; else the pair in the spool, which
        // the journal never saw queued; else the latest message that had it before.
        result.searched.push_back("the spool folders RCV, XMT and FAILED for a pair named " + pair);
        auto latest = std::find_if(all.rbegin(), all.rend(),
                                   [&](const TracedMessage& m) { return m.pair == pair; });
        if (latest == all.rend()) {
            if (std::optional<TracedMessage> spooled = fromSpool(folder, pair)) {
                result.messages.push_back(std::move(*spooled));
            } else {
                latest = std::find_if(all.rbegin(), all.rend(),
                                      [&](const TracedMessage& m) { return namesPair(m, pair); });
            }
        }
        // A pair-name search gives at most one message: when the spool found the pair, latest
        // stays at rend and nothing more is added.
        if (latest != all.rend()) result.messages.push_back(std::move(*latest));
    } else if (!id.empty()) {
        for (TracedMessage& message : all) {
            const RoadQueued* q = queuedOf(message);
            // Compared ASCII case-insensitively against the query with its brackets stripped, so
            // "<A@B>" finds a message queued with "a@b".
            if (q != nullptr && !q->messageId.empty() &&
                AsciiCase::upper(q->messageId) == AsciiCase::upper(id)) {
                result.messages.push_back(std::move(message));
            }
        }
        result.searched.push_back(
            "(a Message-ID is known from the road journal only: a message queued before it "
            "began is found by its pair name, such as 0-12)");
    } else {
        for (TracedMessage& message : all) {
            const RoadQueued* q = queuedOf(message);
            // The sender matches ASCII case-insensitively. The day must be a prefix of the first
            // event's time, so an empty day matches any time and a shorter prefix matches a wider
            // span.
            if (q != nullptr && AsciiCase::upper(q->sender) == sender &&
                message.events.front().time.starts_with(query.day)) {
                result.messages.push_back(std::move(message));
            }
        }
    }
    result.searched.push_back("the activity logs in " + folder.folder(WorkFolder::Folder::Logs) +
                              " for the lines of each message found");
    LogFiles logs(folder);
    for (TracedMessage& message : result.messages) {
        // A spool-only message already has its folder and, having no events, no log lines to find.
        if (message.fromSpoolOnly) continue;
        // Looked up by the message's current pair name; empty when its files are no longer in any
        // spool folder.
        message.folder = spoolFolderOf(folder, message.pair);
        addLogLines(folder, logs, message);
    }
    return result;
}

namespace {

std::string queryText(const TraceQuery& query) {
    if (!query.id.empty()) return query.id;
    return "from " + query.sender + " on " + query.day;
}

// A step and its reply on one line; the lines of a multi-line reply are joined by " | ".
std::string replyLine(const RoadReply& reply) {
    std::string command = reply.command;
    while (!command.empty() && command.back() == ' ') command.pop_back();
    std::string text = command + "  ->  ";
    // Code 0 is shown as no reply, followed by its text when there is one.
    if (reply.code == 0) return text + "no reply" + (reply.text.empty() ? "" : ": " + reply.text);
    std::string shown;
    std::size_t start = 0;
    while (start < reply.text.size()) {
        std::size_t end = reply.text.find('\n', start);
        if (end == std::string::npos) end = reply.text.size();
        std::string line = reply.text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank reply lines are skipped; CRs and trailing spaces are trimmed from each line.
        if (!line.empty()) shown += (shown.empty() ? "" : " | ") + line;
        start = end + 1;
    }
    // When every reply line is blank, the numeric code is shown instead.
    return text + (shown.empty() ? std::to_string(reply.code) : shown);
}

void describe(const TracedMessage& message, std::string& out) {
    const RoadQueued* q = queuedOf(message);
    // No queued event means a spool-only message, described from its recipient file.
    if (q == nullptr) {
        out +=
            "Queue pair " + message.pair + " (not in the road journal: queued before it began)\n";
        out += "  Sender: " + message.sender + "\n";
        for (const std::string& r : message.recipients) out += "  Recipient: " + r + "\n";
    } else {
        out +=
            "Message " +
            (q->messageId.empty() ? std::string("without Message-ID") : "<" + q->messageId + ">") +
            "\n";
        out += "  From: " + q->sender + "\n";
        if (!q->date.empty()) out += "  Date: " + q->date + "\n";
        if (!q->subject.empty()) out += "  Subject: " + q->subject + "\n";
    }
    for (const RoadEvent& event : message.events) {
        if (const auto* e = std::get_if<RoadQueued>(&event.record)) {
            out +=
                event.time + "  downloaded from mailbox " + e->mailbox + " on " + e->server + " (" +
                (e->size < 0 ? std::string("size not given") : std::to_string(e->size) + " bytes") +
                ")\n";
            // skipped is compared with fixed reason texts; any other value, empty included, adds
            // no line.
            if (e->skipped == "refused sender") {
                out +=
                    "    only its header was queued, with a warning: the sender is listed in "
                    "senders.dat\n";
            } else if (e->skipped == "over size limit") {
                out +=
                    "    only its header was queued, with a warning: it is larger than the "
                    "mailbox's max_size\n";
            }
            out += "    distribution mode: " + e->mode + "\n";
            if (e->recipients.empty()) out += "    no recipient was chosen\n";
            for (const RoadRecipient& r : e->recipients) {
                out += "    recipient " + r.address + ": " + r.reason + "\n";
            }
            out += "    queued as pair " + e->pair + " in RCV\n";
        } else if (const auto* d = std::get_if<RoadDelivery>(&event.record)) {
            // Any outcome other than "delivered" or "failed" is reported as still waiting in RCV.
            const char* outcome = d->outcome == "delivered" ? "delivered, filed under XMT"
                                  : d->outcome == "failed"  ? "refused, filed under FAILED"
                                                            : "not delivered yet, left in RCV";
            out += event.time + "  delivery of pair " + d->pair + " to " + d->server + ": " +
                   outcome + "\n";
            for (const RoadReply& reply : d->replies) out += "    " + replyLine(reply) + "\n";
        } else if (const auto* r = std::get_if<RoadRequeued>(&event.record)) {
            out +=
                event.time + "  sent again: FAILED/" + r->from + " back to RCV as " + r->to + "\n";
        }
    }
    // An empty folder means spoolFolderOf found the message file in none of the three folders.
    if (message.folder.empty()) {
        out += "Now: the files of pair " + message.pair + " are no longer in the spool\n";
    } else {
        out += "Now: " + message.folder + "/" + message.pair + ".rcv";
        if (message.folder == "FAILED") {
            out += " (after fixing the cause: velquorin-config requeue " + message.pair + ")";
        } else if (message.folder == "RCV") {
            out += " (waiting for the next upload pass)";
        }
        out += "\n";
    }
    if (!message.logLines.empty() || !message.logNotes.empty()) {
        out += "Activity log:\n";
        for (const std::string& line : message.logLines) out += "  " + line + "\n";
        for (const std::string& note : message.logNotes) out += "  (" + note + ")\n";
    }
}

}  // namespace

std::string MessageTrace::text(const TraceResult& result, const TraceQuery& query) {
    std::string out;
    if (result.messages.empty()) {
        // With no match, the searched list that find() built shows what was looked at.
        out = "No message found for " + queryText(query) + ".\nSearched:\n";
        for (const std::string& s : result.searched) out += "  " + s + "\n";
        return out;
    }
    for (std::size_t i = 0; i < result.messages.size(); ++i) {
        // Messages are separated by one blank line.
        if (i > 0) out += "\n";
        describe(result.messages[i], out);
    }
    return out;
}

std::string MessageTrace::json(const TraceResult& result, const TraceQuery& query) {
    using nlohmann::json;
    json messages = json::array();
    for (const TracedMessage& message : result.messages) {
        json events = json::array();
        for (const RoadEvent& event : message.events) {
            // Each event is parsed again from its own journal line. With exceptions off, an
            // unparsable line becomes a discarded value instead of throwing.
            events.push_back(json::parse(event.toLine(), nullptr, false));
        }
        json entry = {{"pair", message.pair},
                      {"folder", message.folder},
                      {"events", events},
                      {"log", message.logLines}};
        if (!message.logNotes.empty()) entry["log_notes"] = message.logNotes;
        // Sender and recipients are written only for spool-only messages; the others carry them in
        // their queued events.
        if (message.fromSpoolOnly) {
            entry["sender"] = message.sender;
            entry["recipients"] = message.recipients;
        }
        messages.push_back(std::move(entry));
    }
    json q = json::object();
    if (!query.id.empty()) q["id"] = query.id;
    if (!query.sender.empty()) q["from"] = query.sender;
    if (!query.day.empty()) q["date"] = query.day;
    // Indent of 2 spaces and no ASCII escaping; invalid UTF-8 is replaced with U+FFFD instead of
    // throwing.
    return json{{"query", q}, {"messages", messages}, {"searched", result.searched}}.dump(
               2, ' ', false, json::error_handler_t::replace) +
           "\n";
}
