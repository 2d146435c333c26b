#include "engine/health/HealthStateFile.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "engine/files/AtomicFile.h"

using Json = nlohmann::json;

namespace {

// The document's version; a reader refuses another one rather than guess.
constexpr int kFormat = 1;
// Runs kept in the file, newest first.
constexpr std::size_t kRunsKept = 10;

Json toJsonValue(const MailboxHealth& m) {
    return Json{{"server", m.server},
                {"mailbox", m.mailbox},
                {"last_attempt", m.lastAttempt},
                {"last_success", m.lastSuccess},
                {"consecutive_failures", m.consecutiveFailures},
                {"failing_since", m.failingSince},
                {"last_error", m.lastError},
                {"today", m.today},
                {"downloaded_today", m.downloadedToday},
                {"downloaded_total", m.downloadedTotal},
                {"token_expiry", m.tokenExpiry},
                {"needs_sign_in", m.needsSignIn}};
}

Json toJsonValue(const UploadHealth& u) {
    return Json{{"last_delivery", u.lastDelivery},   {"delivered_total", u.deliveredTotal},
                {"failed_total", u.failedTotal},     {"waiting", u.waiting},
                {"oldest_waiting", u.oldestWaiting}, {"failed", u.failed},
                {"newest_failed", u.newestFailed},   {"last_pass", u.lastPass},
                {"last_error", u.lastError}};
}

Json toJsonValue(const ActiveAlert& a) {
    return Json{{"condition", a.condition}, {"since", a.since},     {"told", a.told},
                {"reason", a.reason},       {"cleared", a.cleared}, {"retry_at", a.retryAt}};
}

Json toJsonValue(const RunRecord& r) {
    return Json{{"started", r.started},     {"ended", r.ended},   {"downloaded", r.downloaded},
                {"delivered", r.delivered}, {"failed", r.failed}, {"ok", r.ok}};
}

// Reads `key` of `object` into `value` when present; a value of the wrong type throws, which
// fromJson turns into a damaged file.
template <typename T>
void take(const Json& object, const char* key, T& value) {
    if (auto found = object.find(key); found != object.end()) value = found->get<T>();
}

MailboxHealth mailboxFrom(const Json& j) {
    MailboxHealth m;
    take(j, "server", m.server);
    take(j, "mailbox", m.mailbox);
    take(j, "last_attempt", m.lastAttempt);
    take(j, "last_success", m.lastSuccess);
    take(j, "consecutive_failures", m.consecutiveFailures);
    take(j, "failing_since", m.failingSince);
    take(j, "last_error", m.lastError);
    take(j, "today", m.today);
    take(j, "downloaded_today", m.downloadedToday);
    take(j, "downloaded_total", m.downloadedTotal);
    take(j, "token_expiry", m.tokenExpiry);
    take(j, "needs_sign_in", m.needsSignIn);
    return m;
}

UploadHealth uploadFrom(const Json& j) {
    UploadHealth u;
    take(j, "last_delivery", u.lastDelivery);
    take(j, "delivered_total", u.deliveredTotal);
    take(j, "failed_total", u.failedTotal);
    take(j, "waiting", u.waiting);
    take(j, "oldest_waiting", u.oldestWaiting);
    take(j, "failed", u.failed);
    take(j, "newest_failed", u.newestFailed);
    take(j, "last_pass", u.lastPass);
    take(j, "last_error", u.lastError);
    return u;
}

ActiveAlert alertFrom(const Json& j) {
    ActiveAlert a;
    take(j, "condition", a.condition);
    take(j, "since", a.since);
    take(j, "told", a.told);
    take(j, "reason", a.reason);
    take(j, "cleared", a.cleared);
    take(j, "retry_at", a.retryAt);
    return a;
}

RunRecord runFrom(const Json& j) {
    RunRecord r;
    take(j, "started", r.started);
    take(j, "ended", r.ended);
    take(j, "downloaded", r.downloaded);
    take(j, "delivered", r.delivered);
    take(j, "failed", r.failed);
    take(j, "ok", r.ok);
    return r;
}

}  // namespace

namespace HealthStateFile {

std::string toJson(const HealthState& state) {
    Json mailboxes = Json::array();
    for (const MailboxHealth& m : state.mailboxes) mailboxes.push_back(toJsonValue(m));
    Json alerts = Json::array();
    for (const ActiveAlert& a : state.alerts) alerts.push_back(toJsonValue(a));
    Json runs = Json::array();
    for (std::size_t i = 0; i < state.lastRuns.size() && i < kRunsKept; ++i) {
        runs.push_back(toJsonValue(state.lastRuns[i]));
    }
    const Json document{{"format", kFormat},
                        {"mailboxes", mailboxes},
                        {"upload", toJsonValue(state.upload)},
                        {"alerts", alerts},
                        {"last_runs", runs}};
    return document.dump(2) + "\n";
}

bool fromJson(const std::string& text, HealthState& state, std::string& why) {
    state = HealthState{};
    try {
        const Json document = Json::parse(text);
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        if (document.value("format", 0) != kFormat) throw std::runtime_error("unknown format");
        HealthState read;
        for (const Json& m : document.at("mailboxes")) read.mailboxes.push_back(mailboxFrom(m));
        read.upload = uploadFrom(document.at("upload"));
        for (const Json& a : document.at("alerts")) read.alerts.push_back(alertFrom(a));
        for (const Json& r : document.at("last_runs")) read.lastRuns.push_back(runFrom(r));
        state = std::move(read);
        return true;
    } catch (const std::exception& error) {
        why = error.what();
        return false;
    }
}

Status load(const WorkFolder& folder, HealthState& state) {
    state = HealthState{};
    const std::string path = folder.healthFile();
    std::string text;
    if (Status read = AtomicFile::readPrivate(folder.fileSystem(), path, text); !read.ok()) {
        if (read.isIoError() && read.errorNumber() == ENOENT) return {};
        return read;
    }
    std::string why;
    if (!fromJson(text, state, why)) return Status::corruption(path, "not a health state: " + why);
    return {};
}

Status save(const WorkFolder& folder, const HealthState& state) {
    return AtomicFile::replacePrivate(folder.fileSystem(), folder.healthFile(), toJson(state));
}

}  // namespace HealthStateFile
