/*
 * Runs trace and requeue: matches spots them, parse builds one Request for both and rejects
 * options the chosen command cannot use, and run sends it on. trace only reads through
 * MessageTrace, by ID or by sender and day, and prints text or JSON. requeue claims the work
 * folder's lock before touching anything, moves each pair from FAILED back to RCV through
 * FailedRequeue with a RoadJournal passed to every move, and makes the moves durable once at the
 * end.
 */
#include "apps/config/RoadCommands.h"

#include <cstdio>
#include <optional>
#include <ostream>

#include "apps/common/WorkFolderClaim.h"
#include "engine/files/WorkFolder.h"
#include "engine/files/WorkFolderLock.h"
#include "engine/log/RoadJournal.h"
#include "engine/spool/FailedRequeue.h"
#include "engine/trace/MessageTrace.h"
#include "platform/SystemClock.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// names holds every word after the command: the one trace ID, or the pairs to requeue.
struct Request {
    std::string workdir;
    std::string command;
    std::vector<std::string> names;
    std::string from;
    std::string date;
    bool json = false;
    bool all = false;
};

// Needs exactly ten characters; a character after the day makes sscanf return 4, so only 3 passes.
// The month must be 1 to 12 and the day 1 to 31 whatever the month.
bool isDay(const std::string& text) {
    int year = 0;
    int month = 0;
    int day = 0;
    char rest = 0;
    return text.size() == 10 &&
           std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3 &&
           month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Options may come anywhere; the first other word is the command and each later one a name, and a
// lone '-' counts as a word. --workdir, --from or --date as the last word is rejected before its
// value is read.
std::optional<Request> parse(const std::vector<std::string>& args, std::ostream& err) {
    Request request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--workdir" || arg == "--from" || arg == "--date";
        if (takesValue && i + 1 >= args.size()) {
            err << "velquorin-config: " << arg << " needs a value\n";
            return std::nullopt;
        }
        if (arg == "--workdir") {
            request.workdir = args[++i];
        } else if (arg == "--from") {
            request.from = args[++i];
        } else if (arg == "--date") {
            request.date = args[++i];
        } else if (arg == "--json") {
            request.json = true;
        } else if (arg == "--all") {
            request.all = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            err << "velquorin-config: unknown option " << arg << "\n";
            return std::nullopt;
        } else if (request.command.empty()) {
            request.command = arg;
        } else {
            request.names.push_back(arg);
        }
    }
    const bool trace = request.command == "trace";
    if (trace) {
        // trace takes exactly one ID, or both --from and --date with no ID; --all belongs to
        // requeue.
        const bool bySender = !request.from.empty() || !request.date.empty();
        if (request.all || (bySender && !request.names.empty()) ||
            (!bySender && request.names.size() != 1) ||
            (bySender && (request.from.empty() || request.date.empty()))) {
            err << "velquorin-config: trace needs one ID, or --from ADDRESS and --date "
                   "YYYY-MM-DD\n";
            return std::nullopt;
        }
        if (bySender && !isDay(request.date)) {
            err << "velquorin-config: --date needs a day as YYYY-MM-DD, not " << request.date
                << "\n";
            return std::nullopt;
        }
        return request;
    }
    // Any command other than trace is checked as requeue: no trace options, and exactly one of
    // --all or a list of pairs, since all == !names.empty() catches both and neither.
    if (request.json || !request.from.empty() || !request.date.empty() ||
        request.all == !request.names.empty()) {
        err << "velquorin-config: requeue needs the pairs to move, or --all\n";
        return std::nullopt;
    }
    return request;
}

// Exits kFailed when nothing matched, after the text or JSON has shown what was searched.
int trace(const Request& request, const WorkFolder& folder, std::ostream& out) {
    TraceQuery query;
    if (!request.names.empty()) query.id = request.names.front();
    query.sender = request.from;
    query.day = request.date;
    const TraceResult result = MessageTrace::find(folder, query);
    out << (request.json ? MessageTrace::json(result, query) : MessageTrace::text(result, query));
    return result.messages.empty() ? kFailed : kOk;
}

int requeue(const Request& request, const WorkFolder& folder, std::ostream& out,
            std::ostream& err) {
    // The lock is taken before FAILED is listed or touched; while another holder keeps it, nothing
    // moves.
    WorkFolderLock lock(folder);
    if (!claimWorkFolder(lock, "velquorin-config", err)) {
        err << "velquorin-config: nothing moved; in the desktop program use \"Send failed mail "
               "again\", or stop the gateway first\n";
        return kWorkFolderInUse;
    }
    // --all takes the pairs now in FAILED; otherwise the names go as given, and FailedRequeue
    // reports any it cannot move.
    const std::vector<std::string> pairs =
        request.all ? FailedRequeue::failedPairs(folder) : request.names;
    if (pairs.empty()) {
        out << "No mail in " << folder.folder(WorkFolder::Folder::Failed) << "\n";
        return kOk;
    }
    const SystemClock clock;
    RoadJournal road(folder, clock);
    int moved = 0;
    int status = kOk;
    // Each pair is moved on its own: a failure is reported, sets kFailed, and the loop goes on.
    for (const std::string& pair : pairs) {
        const FailedRequeue::Moved result = FailedRequeue::requeue(folder, pair, &road);
        if (!result.status.ok()) {
            err << "velquorin-config: " << pair << " not moved: " << result.status.toString()
                << "\n";
            status = kFailed;
            continue;
        }
        ++moved;
        out << "FAILED/" << result.from << " -> RCV/" << result.to;
        // to differs from from when the pair could not keep its name in RCV and got another.
        if (result.to != result.from) out << " (its name was taken)";
        out << "\n";
    }
    if (moved > 0) {
        // Made durable once for all moves, and only when one happened; a failure here keeps the
        // moves but exits kFailed.
        if (const Status synced = FailedRequeue::makeDurable(folder); !synced.ok()) {
            err << "velquorin-config: the moves may not survive a power failure: "
                << synced.toString() << "\n";
            status = kFailed;
        }
    }
    out << moved << " pair(s) moved back to RCV; the gateway delivers them at its next upload "
        << "pass\n";
    return status;
}

}  // namespace

// Help and version anywhere leave the words to the program; otherwise the first word that is
// neither an option nor the --workdir value must be trace or requeue.
bool RoadCommands::matches(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Help and version are the program's, whatever the command.
        if (args[i] == "--help" || args[i] == "-h" || args[i] == "--version") return false;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--workdir") {
            ++i;
        } else if (!args[i].empty() && args[i][0] != '-') {
            return args[i] == "trace" || args[i] == "requeue";
        }
    }
    return false;
}

int RoadCommands::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<Request> request = parse(args, err);
    if (!request) {
        // Every usage error points at the program's help and exits kUsage.
        err << "Try 'velquorin-config --help'.\n";
        return kUsage;
    }
    const WorkFolder folder(request->workdir);
    if (request->command == "trace") return trace(*request, folder, out);
    return requeue(*request, folder, out, err);
}
