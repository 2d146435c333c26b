#include "engine/health/HealthStateFile.h"

#include <cerrno>
#include <concepts>
#include <nlohmann/json.hpp>

#include "engine/files/AtomicFile.h"

using Json = nlohmann::json;

namespace {

// The document's version; a reader refuses another one rather than guess.
constexpr int kFormat = 1;
// Runs kept in the file, newest first.
constexpr std::size_t kRunsKept = 10;

// Each record's keys, once: `field(key, member)` for every member the file holds. The writer and
// the reader both walk these, so a member cannot be written under one key and read under another.
// `R` is the record, const for the writer.
template <typename R, typename Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;

template <RecordOf<MailboxHealth> R, typename Field>
void fields(R& m, Field&& field) {
    field("server", m.mailbox.server);
    field("mailbox", m.mailbox.mailbox);
    field("last_attempt", m.lastAttempt);
    field("last_success", m.lastSuccess);
    field("consecutive_failures", m.consecutiveFailures);
    field("failing_since", m.failingSince);
    field("last_error", m.lastError);
    field("today", m.today);
    field("downloaded_today", m.downloadedToday);
    field("downloaded_total", m.downloadedTotal);
    field("token_expiry", m.tokenExpiry);
    field("needs_sign_in", m.needsSignIn);
    field("sync_failed", m.syncFailed);
}

template <RecordOf<UploadHealth> R, typename Field>
void fields(R& u, Field&& field) {
    field("last_delivery", u.lastDelivery);
    field("delivered_total", u.deliveredTotal);
    field("failed_total", u.failedTotal);
    field("waiting", u.waiting);
    field("oldest_waiting", u.oldestWaiting);
    field("failed", u.failed);
    field("newest_failed", u.newestFailed);
    field("last_pass", u.lastPass);
    field("last_error", u.lastError);
}

template <RecordOf<ActiveAlert> R, typename Field>
void fields(R& a, Field&& field) {
    field("condition", a.condition);
    field("since", a.since);
    field("told", a.told);
    field("reason", a.reason);
    field("cleared", a.cleared);
    field("retry_at", a.retryAt);
}

template <RecordOf<RunRecord> R, typename Field>
void fields(R& r, Field&& field) {
    field("started", r.started);
    field("ended", r.ended);
    field("downloaded", r.downloaded);
    field("delivered", r.delivered);
    field("failed", r.failed);
    field("ok", r.ok);
}

// A member's value as the file holds it: a condition by its text, anything else as it is.
template <typename T>
Json valueJson(const T& member) {
    return member;
}
Json valueJson(const HealthCondition& condition) {
    return condition.text();
}

template <typename Record>
Json recordJson(const Record& record) {
    Json object = Json::object();
    fields(record, [&](const char* key, const auto& member) { object[key] = valueJson(member); });
    return object;
}

// A member's value read from the file. A mailbox's condition names one of the mailboxes of the
// same file, each at most once (`unclaimed`: those no condition named yet), so that two alerts
// never take the same mailbox even where two mailboxes' texts coincide.
template <typename T>
void readValue(const Json& value, T& member, std::vector<MailboxKey>&) {
    member = value.get<T>();
}
void readValue(const Json& value, HealthCondition& condition, std::vector<MailboxKey>& unclaimed) {
    condition = HealthCondition::read(value.get<std::string>(), unclaimed);
    if (condition.kind == HealthCondition::Kind::MailboxFailing) {
        std::erase(unclaimed, condition.mailbox);
    }
}

// The record `object` holds; a key that is missing keeps the member's default, a value of the
// wrong type throws, which fromJson turns into a damaged file.
template <typename Record>
Record recordFrom(const Json& object, std::vector<MailboxKey>& unclaimed) {
    Record record;
    fields(record, [&](const char* key, auto& member) {
        if (auto found = object.find(key); found != object.end()) {
            readValue(*found, member, unclaimed);
        }
    });
    return record;
}

}  // namespace

namespace HealthStateFile {

std::string toJson(const HealthState& state) {
    Json mailboxes = Json::array();
    for (const MailboxHealth& m : state.mailboxes) mailboxes.push_back(recordJson(m));
    Json alerts = Json::array();
    for (const ActiveAlert& a : state.alerts) alerts.push_back(recordJson(a));
    Json runs = Json::array();
    for (std::size_t i = 0; i < state.lastRuns.size() && i < kRunsKept; ++i) {
        runs.push_back(recordJson(state.lastRuns[i]));
    }
    const Json document{{"format", kFormat},
                        {"mailboxes", mailboxes},
                        {"upload", recordJson(state.upload)},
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
        std::vector<MailboxKey> none;
        for (const Json& m : document.at("mailboxes")) {
            read.mailboxes.push_back(recordFrom<MailboxHealth>(m, none));
        }
        read.upload = recordFrom<UploadHealth>(document.at("upload"), none);
        // The alerts after the mailboxes, whose records name the mailboxes of their conditions.
        std::vector<MailboxKey> unclaimed;
        for (const MailboxHealth& m : read.mailboxes) unclaimed.push_back(m.mailbox);
        for (const Json& a : document.at("alerts")) {
            read.alerts.push_back(recordFrom<ActiveAlert>(a, unclaimed));
        }
        for (const Json& r : document.at("last_runs")) {
            read.lastRuns.push_back(recordFrom<RunRecord>(r, none));
        }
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
