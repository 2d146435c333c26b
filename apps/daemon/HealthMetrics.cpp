/*
 * Builds the body of a metrics scrape from a HealthState. render() writes the per-mailbox families
 * first, in a fixed order, then the upload families; each family is a HELP and TYPE header
 * followed by its samples. Per-mailbox families go through mailboxFamily(), which labels each
 * sample with the escaped server and mailbox. Single-value families go through a local lambda that
 * writes one unlabelled sample when there is a value. A zero time becomes a missing sample through
 * timeIfAny(), so a header can stand with no sample under it.
 */
#include "apps/daemon/HealthMetrics.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

namespace healthMetrics {
namespace {

// A label value with its backslashes, double quotes and line feeds escaped, as the format
// requires.
std::string escapeLabel(std::string_view value) {
    std::string out;
    // The escaped text is never shorter than the input, so this saves most reallocations.
    out.reserve(value.size());
    // A value such as a"b (three characters) comes out as a\"b (four); every other byte, non-ASCII
    // UTF-8 included, passes through unchanged.
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The name, type and help are written verbatim with no escaping, so a line feed in the help text
// would end the HELP line early.
struct Family {
    const char* name;
    const char* type;
    const char* help;
};

// Writes the two lines each family starts with, e.g. "# HELP name text" then "# TYPE name gauge".
void header(std::string& out, const Family& family) {
    out += "# HELP ";
    out += family.name;
    out += ' ';
    out += family.help;
    out += "\n# TYPE ";
    out += family.name;
    out += ' ';
    out += family.type;
    out += '\n';
}

// `labels` is empty or an already escaped {...} block placed right after the name, e.g.
// name{server="a",mailbox="b"} 3.
void sample(std::string& out, const char* name, std::string_view labels, std::int64_t value) {
    out += name;
    out += labels;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

// One per-mailbox family: its header and one sample per mailbox that has a value.
void mailboxFamily(std::string& out, const HealthState& health, const Family& family,
                   const std::function<std::optional<std::int64_t>(const MailboxHealth&)>& value) {
    header(out, family);
    for (const MailboxHealth& m : health.mailboxes) {
        std::optional<std::int64_t> v = value(m);
        // A mailbox whose value function returns nothing gets no line at all, not a 0.
        if (!v) continue;
        sample(out, family.name,
               "{server=\"" + escapeLabel(m.mailbox.server) + "\",mailbox=\"" +
                   escapeLabel(m.mailbox.mailbox) + "\"}",
               *v);
    }
}

// 0 stands for a time that never happened and yields no sample; any other value, negative ones
// included, is passed on.
std::optional<std::int64_t> timeIfAny(std::int64_t time) {
    if (time == 0) return std::nullopt;
    return time;
}

}  // namespace

std::string render(const HealthState& health, std::int64_t now) {
    std::string out;
    mailboxFamily(out, health,
                  {"velquorin_mailbox_last_success_timestamp_seconds", "gauge",
                   "When the mailbox was last checked without an error."},
                  [](const MailboxHealth& m) { return timeIfAny(m.lastSuccess); });
    mailboxFamily(out, health,
                  {"velquorin_mailbox_last_attempt_timestamp_seconds", "gauge",
                   "When the mailbox was last checked, with or without an error."},
                  [](const MailboxHealth& m) { return timeIfAny(m.lastAttempt); });
    // Failures and the downloaded total are written for every mailbox, 0 included.
    mailboxFamily(
        out, health,
        {"velquorin_mailbox_consecutive_failures", "gauge",
         "Checks of the mailbox that failed in a row since its last success."},
        [](const MailboxHealth& m) { return std::optional<std::int64_t>(m.consecutiveFailures); });
    mailboxFamily(
        out, health,
        {"velquorin_mailbox_downloaded_messages_total", "counter",
         "Messages downloaded from the mailbox into the spool."},
        [](const MailboxHealth& m) { return std::optional<std::int64_t>(m.downloadedTotal); });
    mailboxFamily(out, health,
                  {"velquorin_mailbox_token_expiry_timestamp_seconds", "gauge",
                   "When the mailbox's OAuth2 access token expires."},
                  [](const MailboxHealth& m) { return timeIfAny(m.tokenExpiry); });
    // Written as 0 or 1 for every mailbox, so an alert can compare it with 1.
    mailboxFamily(
        out, health,
        {"velquorin_mailbox_needs_sign_in", "gauge",
         "1 when a person must sign in to the mailbox again before it is read."},
        [](const MailboxHealth& m) { return std::optional<std::int64_t>(m.needsSignIn ? 1 : 0); });

    const UploadHealth& upload = health.upload;
    // Writes the header even when `value` is empty, so the family is always named in the scrape.
    const auto single = [&out](const Family& family, std::optional<std::int64_t> value) {
        header(out, family);
        if (value) sample(out, family.name, "", *value);
    };
    single({"velquorin_delivered_messages_total", "counter",
            "Messages delivered to the office SMTP server."},
           upload.deliveredTotal);
    single({"velquorin_failed_messages_total", "counter",
            "Messages the office SMTP server refused for good, filed under FAILED."},
           upload.failedTotal);
    single({"velquorin_spool_waiting_messages", "gauge",
            "Messages waiting in the spool (RCV) for delivery."},
           upload.waiting);
    // `now` is used only here: oldestWaiting 1000 with now 1060 gives 60; a clock behind it (now
    // 990) gives 0 through max; with waiting 0 the age is 0 whatever oldestWaiting holds.
    single({"velquorin_spool_oldest_waiting_age_seconds", "gauge",
            "How long the oldest message in RCV has waited; 0 when none waits."},
           upload.oldestWaiting == 0 || upload.waiting == 0
               ? 0
               : std::max<std::int64_t>(0, now - upload.oldestWaiting));
    single({"velquorin_spool_failed_messages", "gauge", "Messages filed under FAILED."},
           upload.failed);
    single({"velquorin_last_delivery_timestamp_seconds", "gauge",
            "When a message was last delivered to the office SMTP server."},
           timeIfAny(upload.lastDelivery));
    return out;
}

}  // namespace healthMetrics
