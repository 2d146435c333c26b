/*
 * Builds one view of the gateway's health and prints it in the requested form. gather loads the
 * configuration, the recorded health state and the alert settings. It replaces the recorded spool
 * counts with a live scan, keeps only the mailboxes active in the configuration and has the engine
 * judge them. The three writers only read that view, and run picks the writer and the exit status
 * from it. A configuration that cannot be read ends gathering early, with the overall level
 * UNKNOWN.
 */
#include "apps/config/StatusCommand.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "apps/common/ConfigReadFailure.h"
#include "apps/config/SpoolFileSystem.h"
#include "engine/config/ConfigFile.h"
#include "engine/config/MailboxKey.h"
#include "engine/config/Settings.h"
#include "engine/health/EpochTime.h"
#include "engine/health/HealthEvaluation.h"
#include "engine/health/HealthStateFile.h"
#include "engine/health/SpoolScan.h"

namespace StatusCommand {

namespace {

using Json = nlohmann::json;

// This is the exit status of the table and JSON forms when the configuration cannot be read; the
// check form returns its level instead.
constexpr int kNoConfiguration = 2;  // as for export and show

// What status shows: the judgement, restricted to the mailboxes the configuration reads now
// (a mailbox with no session yet is UNKNOWN), and what could not be read.
struct StatusView {
    HealthState state;
    HealthReport report;
    std::string problem;  // why the whole is UNKNOWN; empty when it is judged
    bool configured = true;
    FileSystem::Durability spoolFileSystem;
};

// Failures after the configuration do not stop gathering: each leaves a message in `problem`,
// which later forces the overall level to UNKNOWN.
StatusView gather(const WorkFolder& folder, std::int64_t now, long utcOffset) {
    StatusView s;
    // Taken first, so that even a view without a configuration reports the file system.
    s.spoolFileSystem = SpoolFileSystem::of(folder);
    auto config = std::make_unique<ConfigRecord>();
    if (::Status loaded = loadConfig(folder, *config); !loaded.ok()) {
        s.problem = configReadFailure(folder, loaded);
        s.configured = false;
        s.report.overall = HealthLevel::Unknown;
        return s;
    }
    HealthState recorded;
    if (::Status loaded = HealthStateFile::load(folder, recorded); !loaded.ok()) {
        s.problem = "the health state cannot be read (" + loaded.toString() +
                    "); the gateway rebuilds it at its next session";
    }
    GatewaySettings gateway;
    if (::Status read = Settings::loadGateway(folder, gateway); !read.ok()) {
        s.problem = "the alert settings cannot be read (" + read.toString() + ")";
    }
    // The configured mailboxes, in slot order, with their records.
    std::vector<MailboxKey> unrecorded;
    // The upload record starts as recorded. Its waiting and failed counts and their times are then
    // overwritten by a scan of the spool, so they show the disk now, not the last session.
    s.state.upload = recorded.upload;
    // The spool as it is now, whether a gateway runs or not.
    const SpoolCounts spool = scanSpool(folder);
    s.state.upload.waiting = spool.waiting;
    s.state.upload.oldestWaiting = spool.oldestWaiting;
    s.state.upload.failed = spool.failed;
    s.state.upload.newestFailed = spool.newestFailed;
    s.state.alerts = recorded.alerts;
    s.state.lastRuns = recorded.lastRuns;
    // Only active slots count. A recorded mailbox that the configuration no longer holds is
    // dropped, and an active one without a record is kept aside as a key.
    for (std::size_t slot = 0; slot < ConfigRecord::kSlots; ++slot) {
        const MailboxEntry& m = config->mailbox(slot);
        if (!m.isActive()) continue;
        auto found = std::find_if(recorded.mailboxes.begin(), recorded.mailboxes.end(),
                                  [&](const MailboxHealth& h) { return h.mailbox.names(m); });
        if (found != recorded.mailboxes.end()) {
            s.state.mailboxes.push_back(*found);
        } else {
            unrecorded.push_back(MailboxKey::of(m));
        }
    }
    // The engine judges only the recorded mailboxes. The unrecorded ones are appended as UNKNOWN,
    // so they follow the judged ones in every form.
    s.report = evaluateHealth(s.state, gateway.alerts, now, utcOffset);
    for (const MailboxKey& mailbox : unrecorded) {
        MailboxFinding& finding = s.report.mailboxes.emplace_back();
        finding.mailbox = mailbox;
        finding.level = HealthLevel::Unknown;
        finding.reason = "no session recorded yet";
    }
    // Nothing recorded at all (no mailbox, no run and no upload pass) is a fresh work folder and
    // is UNKNOWN, like any problem. Otherwise a mailbox without a session lifts OK to WARNING and
    // leaves higher levels as they are, since the levels are ordered as their exit statuses 0 to
    // 3.
    if (!s.problem.empty() || (recorded.mailboxes.empty() && recorded.lastRuns.empty() &&
                               recorded.upload.lastPass == 0)) {
        if (s.problem.empty()) s.problem = "no session recorded yet";
        s.report.overall = HealthLevel::Unknown;
    } else if (!unrecorded.empty()) {
        s.report.overall = std::max(s.report.overall, HealthLevel::Warning);
    }
    return s;
}

// Pads to `width` and adds a two-space gap; longer text is not cut. With width 7, "spool" becomes
// "spool" followed by four spaces (5 + 2 + 2 characters).
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text + "  ";
}

void writeTable(const StatusView& s, long utcOffset, std::ostream& out) {
    out << "VelquorinMail status: " << healthLevelName(s.report.overall) << "\n";
    if (!s.problem.empty()) out << "  " << s.problem << "\n";
    // Seven is the length of the MAILBOX heading; a longer mailbox text widens the whole column.
    std::size_t width = 7;
    for (const MailboxFinding& f : s.report.mailboxes) {
        width = std::max(width, f.mailbox.text().size());
    }
    out << "\n" << padded("MAILBOX", width) << padded("STATE", 8) << "WHY\n";
    for (const MailboxFinding& f : s.report.mailboxes) {
        out << padded(f.mailbox.text(), width) << padded(std::string(healthLevelName(f.level)), 8)
            << f.reason << "\n";
    }
    out << padded("spool", width) << padded(std::string(healthLevelName(s.report.spool.level)), 8)
        << s.report.spool.reason << "\n";
    out << "\n" << SpoolFileSystem::line(s.spoolFileSystem) << "\n";
    if (!s.state.alerts.empty()) {
        out << "\nAlerts in progress:\n";
        for (const ActiveAlert& a : s.state.alerts) {
            out << "  since " << EpochTime::format(a.since, utcOffset) << "  " << a.reason
                << (a.cleared ? " (cleared; the \"recovered\" mail waits)"
                    : a.told  ? ""
                              : " (not told yet)")
                << "\n";
        }
    }
    if (!s.state.lastRuns.empty()) {
        out << "\nLast runs:\n";
        for (const RunRecord& r : s.state.lastRuns) {
            out << "  " << EpochTime::format(r.started, utcOffset) << "  downloaded "
                << r.downloaded << ", delivered " << r.delivered << ", failed " << r.failed
                << (r.ok ? "" : "  (with errors)") << "\n";
        }
    }
}

Json findingJson(const std::string& subject, const HealthFinding& f) {
    return Json{{"subject", subject},
                {"level", std::string(healthLevelName(f.level))},
                {"reason", f.reason}};
}

void writeJson(const StatusView& s, std::ostream& out) {
    Json mailboxes = Json::array();
    for (const MailboxFinding& f : s.report.mailboxes) {
        mailboxes.push_back(findingJson(f.mailbox.text(), f));
    }
    // The state is written through HealthStateFile and parsed back, so it has the same form as the
    // state file but carries the live spool counts and only the active, recorded mailboxes.
    Json document{{"level", std::string(healthLevelName(s.report.overall))},
                  {"problem", s.problem},
                  {"mailboxes", mailboxes},
                  {"spool", findingJson("spool", s.report.spool)},
                  {"spool_file_system", SpoolFileSystem::json(s.spoolFileSystem)},
                  {"state", Json::parse(HealthStateFile::toJson(s.state))}};
    out << document.dump(2) << "\n";
}

// One line: the level, then what is not OK (or a summary when all is).
void writeCheck(const StatusView& s, std::ostream& out) {
    out << "VELQUORIN " << healthLevelName(s.report.overall) << " - ";
    std::vector<std::string> parts;
    if (!s.problem.empty()) parts.push_back(s.problem);
    for (const MailboxFinding& f : s.report.mailboxes) {
        if (f.level != HealthLevel::Ok) {
            parts.push_back(f.mailbox.text() + " " + std::string(healthLevelName(f.level)) + ": " +
                            f.reason);
        }
    }
    if (s.report.spool.level != HealthLevel::Ok) parts.push_back("spool: " + s.report.spool.reason);
    // Parts are empty only when there is no problem and every finding is OK; the line then gives
    // the mailbox count and the spool's reason.
    if (parts.empty()) {
        parts.push_back(std::to_string(s.report.mailboxes.size()) +
                        " mailbox(es) OK; spool: " + s.report.spool.reason);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) out << (i ? "; " : "") << parts[i];
    // Performance data, as monitoring plugins give it.
    out << " | waiting=" << s.state.upload.waiting << " failed=" << s.state.upload.failed << "\n";
}

}  // namespace

// The check form returns the overall level as its exit status and writes nothing to `err`, even
// without a configuration. The other forms return 0, or kNoConfiguration after repeating the
// problem on `err`.
int run(const WorkFolder& folder, Form form, std::int64_t now, long utcOffset, std::ostream& out,
        std::ostream& err) {
    const StatusView s = gather(folder, now, utcOffset);
    switch (form) {
        case Form::Check:
            writeCheck(s, out);
            return static_cast<int>(s.report.overall);
        case Form::Json:
            writeJson(s, out);
            break;
        case Form::Table:
            writeTable(s, utcOffset, out);
            break;
    }
    if (s.configured) return 0;
    err << "velquorin-config: " << s.problem << "\n";
    return kNoConfiguration;
}

}  // namespace StatusCommand
