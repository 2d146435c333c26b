/*
 * Reads and writes the [alerts] table with toml++. read parses the whole document, finds the table
 * and walks its keys, matching each one against kAlertKeys by position: entry 0 is the postmaster
 * address, entries 1 to 3 are counts and entry 4 is a flag. Each fault is recorded with its line
 * and an "alerts.<key>" path. The faulty key keeps its AlertSettings default, and the other keys
 * are still read. write emits the same five keys in the same order.
 */
#include "apps/config/AlertsToml.h"

#include <toml++/toml.h>

namespace AlertsToml {

namespace {

// This is the upper bound of every count: 100000 is accepted, and 100001 is refused.
constexpr int kLargestCount = 100000;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Backslash and double quote are escaped so the text stays inside a TOML basic string.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// An address goes into RCPT TO as it stands: no spaces, angle brackets or control characters.
bool plausibleAddress(std::string_view address) {
    // An empty address passes, because an empty postmaster means no alert mails.
    if (address.empty()) return true;
    const std::size_t at = address.find('@');
    // Both sides of the first '@' must be non-empty: "a@b" passes, while "@b", "a@" and "ab" fail.
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
    for (unsigned char c : address) {
        // Reading the bytes as unsigned char lets bytes above 0x7f through, while space and
        // control characters are refused.
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>') return false;
    }
    return true;
}

}  // namespace

std::optional<AlertSettings> read(std::string_view document, std::vector<ConfigTomlError>& errors) {
    toml::table root;
    try {
        root = toml::parse(document);
    } catch (const toml::parse_error&) {
        // No fault is added here, because the configuration reader reports the parse error.
        return std::nullopt;
    }
    const toml::node* node = root.get(kTable);
    if (!node) return std::nullopt;
    // The line is taken before the type check so that a "must be a table" fault can point at it.
    const int tableLine = static_cast<int>(node->source().begin.line);
    const toml::table* table = node->as_table();
    if (!table) {
        errors.push_back({tableLine, std::string(kTable), "must be a table"});
        return std::nullopt;
    }
    AlertSettings settings;
    auto fail = [&](const toml::node& at, std::string_view key, std::string message) {
        errors.push_back({static_cast<int>(at.source().begin.line),
                          std::string(kTable) + "." + std::string(key), std::move(message)});
    };
    auto count = [&](const toml::node& value, std::string_view key, int& out) {
        const std::optional<std::int64_t> number = value.value<std::int64_t>();
        // Only an integer node from 0 to kLargestCount is kept; for example, -1 or 7.5 records a
        // fault and leaves `out` at its default.
        if (!value.is_integer() || !number || *number < 0 || *number > kLargestCount) {
            fail(value, key,
                 "must be a whole number from 0 to " + std::to_string(kLargestCount) +
                     " (0 turns the check off)");
            return;
        }
        // The cast cannot overflow, because the range check above caps the value at 100000.
        out = static_cast<int>(*number);
    };
    for (auto&& [key, value] : *table) {
        const std::string_view name = key.str();
        if (name == kAlertKeys[0].key) {
            if (!value.is_string()) {
                fail(value, name, "must be a text");
            } else if (!plausibleAddress(**value.as_string())) {
                fail(value, name, "must be a mail address such as postmaster@office.example");
            } else {
                settings.postmaster = **value.as_string();
            }
        } else if (name == kAlertKeys[1].key) {
            count(value, name, settings.failuresInARow);
        } else if (name == kAlertKeys[2].key) {
            count(value, name, settings.hoursWithoutSuccess);
        } else if (name == kAlertKeys[3].key) {
            count(value, name, settings.rcvWaitMinutes);
        } else if (name == kAlertKeys[4].key) {
            if (!value.is_boolean()) {
                fail(value, name, "must be true or false");
            } else {
                settings.failedMail = **value.as_boolean();
            }
        } else {
            // The fault lists every accepted key, in kAlertKeys order.
            std::string expected;
            for (const AlertKey& k : kAlertKeys) {
                expected += (expected.empty() ? "" : ", ") + std::string(k.key);
            }
            fail(value, name, "unknown key (expected one of: " + expected + ")");
        }
    }
    // The settings are returned even when faults were recorded, so the caller must check `errors`.
    return settings;
}

std::string write(const AlertSettings& settings) {
    // The leading blank line separates this table from whatever the export appends it to.
    std::string text = "\n[" + std::string(kTable) + "]\n";
    text += std::string(kAlertKeys[0].key) + " = " + quoted(settings.postmaster) + "\n";
    text += std::string(kAlertKeys[1].key) + " = " + std::to_string(settings.failuresInARow) + "\n";
    text += std::string(kAlertKeys[2].key) + " = " + std::to_string(settings.hoursWithoutSuccess) +
            "\n";
    text += std::string(kAlertKeys[3].key) + " = " + std::to_string(settings.rcvWaitMinutes) + "\n";
    text +=
        std::string(kAlertKeys[4].key) + " = " + (settings.failedMail ? "true" : "false") + "\n";
    return text;
}

}  // namespace AlertsToml
