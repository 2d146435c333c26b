/*
 * Converts road records to and from single-line JSON objects with nlohmann::json. toLine picks a
 * builder by the variant's alternative, adds the time and dumps compactly. fromLine parses without
 * exceptions and rebuilds the record named by the "event" field. Reading is lenient for queued,
 * delivered and requeued events: missing or mistyped fields become empty strings or default
 * numbers. It is strict for logged ones, whose spans must be complete.
 */
#include "engine/log/RoadEvent.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Texts from servers and messages may hold any bytes: invalid UTF-8 is replaced rather than
// refused, so that a line is always written.
std::string dump(const json& value) {
    // An indent of -1 gives the compact form with no line breaks, so each event stays on one
    // journal line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json queuedJson(const RoadQueued& q) {
    json recipients = json::array();
    for (const RoadRecipient& r : q.recipients) {
        recipients.push_back({{"address", r.address}, {"reason", r.reason}});
    }
    return {{"event", "queued"},
            {"pair", q.pair},
            {"server", q.server},
            {"mailbox", q.mailbox},
            {"message_id", q.messageId},
            {"sender", q.sender},
            {"date", q.date},
            {"subject", q.subject},
            {"size", q.size},
            {"skipped", q.skipped},
            {"mode", q.mode},
            {"recipients", recipients}};
}

json deliveryJson(const RoadDelivery& d) {
    json replies = json::array();
    for (const RoadReply& r : d.replies) {
        replies.push_back({{"command", r.command}, {"code", r.code}, {"text", r.text}});
    }
    return {{"event", "delivered"},
            {"pair", d.pair},
            {"server", d.server},
            {"outcome", d.outcome},
            {"replies", replies}};
}

// The same names serve for writing and for matching in loggedFrom, so the two cannot drift apart.
const char* stepName(RoadLogged::Step step) {
    return step == RoadLogged::Step::Download ? "download" : "delivery";
}

json loggedJson(const RoadLogged& l) {
    json lines = json::array();
    for (const LogSpan& span : l.lines) {
        lines.push_back({{"file", span.file}, {"offset", span.offset}, {"length", span.length}});
    }
    return {{"event", "logged"}, {"pair", l.pair}, {"step", stepName(l.step)}, {"lines", lines}};
}

// A missing key, or a value of another JSON type, reads as an empty string, so a partial line
// still yields a record.
std::string text(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only an integer counts: "size": "12" or 12.5 yields `otherwise`.
std::int64_t number(const json& object, const char* key, std::int64_t otherwise) {
    auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>()
                                                               : otherwise;
}

// Returning a reference to a static empty array lets callers loop over a missing or non-array
// field with no copy and no check.
const json& array(const json& object, const char* key) {
    static const json kEmpty = json::array();
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : kEmpty;
}

std::optional<RoadLogged> loggedFrom(const json& object) {
    RoadLogged l;
    l.pair = text(object, "pair");
    const std::string step = text(object, "step");
    // An unknown or missing step rejects the event rather than guessing one.
    if (step != stepName(RoadLogged::Step::Download) &&
        step != stepName(RoadLogged::Step::Delivery)) {
        return std::nullopt;
    }
    l.step = step == stepName(RoadLogged::Step::Download) ? RoadLogged::Step::Download
                                                          : RoadLogged::Step::Delivery;
    for (const json& span : array(object, "lines")) {
        if (!span.is_object()) return std::nullopt;
        const std::int64_t offset = number(span, "offset", -1);
        const std::int64_t length = number(span, "length", -1);
        std::string file = text(span, "file");
        // Any malformed span rejects the whole event, since trace reads bytes at these places. A
        // missing offset or length arrives here as the default -1, so it fails like a negative
        // one; an empty file name fails too.
        if (file.empty() || offset < 0 || length < 0) return std::nullopt;
        l.lines.push_back({std::move(file), static_cast<std::uint64_t>(offset),
                           static_cast<std::uint64_t>(length)});
    }
    return l;
}

}  // namespace

std::string RoadEvent::toLine() const {
    json object = std::visit(
        [](const auto& r) -> json {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RoadQueued>) {
                return queuedJson(r);
            } else if constexpr (std::is_same_v<T, RoadDelivery>) {
                return deliveryJson(r);
            } else if constexpr (std::is_same_v<T, RoadLogged>) {
                return loggedJson(r);
            } else {
                // The remaining alternative is RoadRequeued; with if constexpr, only the branch
                // matching each type is compiled.
                return {{"event", "requeued"}, {"from", r.from}, {"to", r.to}};
            }
        },
        record);
    object["time"] = time;
    return dump(object);
}

std::optional<RoadEvent> RoadEvent::fromLine(std::string_view line) {
    // With exceptions off, a line that does not parse (one cut short, say) gives a discarded
    // value, which is not an object.
    const json object = json::parse(line, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    RoadEvent event;
    event.time = text(object, "time");
    const std::string kind = text(object, "event");
    if (kind == "queued") {
        RoadQueued q;
        q.pair = text(object, "pair");
        q.server = text(object, "server");
        q.mailbox = text(object, "mailbox");
        q.messageId = text(object, "message_id");
        q.sender = text(object, "sender");
        q.date = text(object, "date");
        q.subject = text(object, "subject");
        // -1 when absent, the same value RoadQueued uses for a size the server never gave.
        q.size = number(object, "size", -1);
        q.skipped = text(object, "skipped");
        q.mode = text(object, "mode");
        for (const json& r : array(object, "recipients")) {
            // Entries that are not objects are skipped rather than rejecting the event.
            if (r.is_object()) q.recipients.push_back({text(r, "address"), text(r, "reason")});
        }
        event.record = std::move(q);
    } else if (kind == "delivered") {
        RoadDelivery d;
        d.pair = text(object, "pair");
        d.server = text(object, "server");
        d.outcome = text(object, "outcome");
        for (const json& r : array(object, "replies")) {
            if (!r.is_object()) continue;
            d.replies.push_back(
                {text(r, "command"), static_cast<int>(number(r, "code", 0)), text(r, "text")});
        }
        event.record = std::move(d);
    } else if (kind == "requeued") {
        event.record = RoadRequeued{text(object, "from"), text(object, "to")};
    } else if (kind == "logged") {
        std::optional<RoadLogged> logged = loggedFrom(object);
        if (!logged) return std::nullopt;
        event.record = std::move(*logged);
    } else {
        // An unknown or missing event kind yields nothing.
        return std::nullopt;
    }
    return event;
}
