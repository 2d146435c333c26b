// MessageTrace: the road of one message through the gateway, put together from the road journal
// (ROAD/), the activity logs (LOGS/) and the spool (RCV, XMT, FAILED): which mailbox and server
// it came from and when, why each recipient was chosen, its queue pair and the folder it is in
// now, the SMTP server's replies at each delivery, and the lines its download and deliveries
// logged. Shared by `velquorin-config trace` and the desktop program's "Trace message".
//
// Everything comes from the journal's records: the log lines are read at the places its
// "logged" records give (LogSpan), never looked for by their words. A download or delivery the
// journal gives no place for (recorded before it kept them, or a session cut short), or whose
// place its log file no longer holds, gets a note that says so and names the day's log file.
//
// A message is asked for by its Message-ID (with or without <>), by the base name of its queue
// pair ("0-12", also as "FAILED/0-12.rcv"), or by its sender and the day it was downloaded. A
// pair name is reused once the queue numbers wrap, and given up when failed mail is sent again
// under another: it finds the latest message that has the name now, else a pair of that name in
// the spool that the journal does not know (one queued before the journal began, shown from its
// files alone), else the latest message that had it before. Only reads; any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/files/WorkFolder.h"
#include "engine/log/RoadEvent.h"

struct TraceQuery {
    std::string id;      // a Message-ID or a pair name; empty when sender and day are given
    std::string sender;  // an address, any case
    std::string day;     // "YYYY-MM-DD", the local day it was downloaded
};

struct TracedMessage {
    std::vector<RoadEvent> events;  // queued first, then deliveries and requeues, in order
    std::string pair;               // the pair's name now
    std::string folder;             // "RCV", "XMT" or "FAILED"; empty when its file is gone
    bool fromSpoolOnly = false;     // the journal does not know it
    std::string sender;             // for one known from the spool only
    std::vector<std::string> recipients;
    // Where the log lines of a download or a delivery lie, by the index of its event.
    std::map<std::size_t, RoadLogged> logged;
    std::vector<std::string> logLines;  // "POP3-13Dec2026.LOG 07:30:01 POP3 ..." in order
    std::vector<std::string> logNotes;  // the steps whose lines cannot be shown, and why
};

struct TraceResult {
    std::vector<TracedMessage> messages;
    std::vector<std::string> searched;  // what was looked through, for "not found"
};

namespace MessageTrace {

TraceResult find(const WorkFolder& folder, const TraceQuery& query);

// For a person: every message found, or "No message found" and what was searched.
std::string text(const TraceResult& result, const TraceQuery& query);
// For scripts: {"query": ..., "messages": [...], "searched": [...]}.
std::string json(const TraceResult& result, const TraceQuery& query);

}  // namespace MessageTrace
