// RoadCommands: `velquorin-config trace` and `velquorin-config requeue`, following one message
// through the gateway and sending failed mail again.
//
//   trace ID [--json]                            ID: a Message-ID (with or without <>) or a queue
//   trace --from ADDRESS --date YYYY-MM-DD [--json]   pair ("0-12", "FAILED/0-12.rcv"); or the
//                                                sender and the day it was downloaded
//   requeue PAIR... | requeue --all              move pairs from FAILED back to RCV
//
// trace only reads (see MessageTrace) and exits 0 when it found the message, 1 when not (and says
// what it searched), 2 on a usage error. requeue takes the work folder's lock first: while a
// gateway holds it, it names the holder, moves nothing and exits 3; otherwise it says what it
// moved and under which name, and exits 0, or 1 when a pair could not be moved (not in FAILED,
// or a file error). Called from main; one thread.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace RoadCommands {

// Whether `args` (after the program name) name trace or requeue.
bool matches(const std::vector<std::string>& args);
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace RoadCommands
