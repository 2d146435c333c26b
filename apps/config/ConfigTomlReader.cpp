#include "apps/config/ConfigTomlReader.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <type_traits>

#include "apps/config/ConfigTomlSchema.h"
#include "engine/config/DistributionField.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/MailboxField.h"
#include "engine/config/MailboxSettingsCheck.h"
#include "engine/config/SettingValues.h"
#include "engine/text/AsciiCase.h"

namespace {

namespace schema = ConfigTomlSchema;

int lineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// The fault of the port after the first ':' of a server text, or empty. A bare ':' means the
// default port, as the engine reads it.
std::string portFault(std::string_view hostAndPort) {
    std::size_t colon = hostAndPort.find(':');
    if (colon == std::string_view::npos || colon + 1 == hostAndPort.size()) return {};
    std::string_view port = hostAndPort.substr(colon + 1);
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "the port after ':' must be a number from 1 to 65535, not \"" + std::string(port) +
               "\"";
    }
    long value = std::stol(std::string(port));
    if (value < 1 || value > 65535) {
        return "port " + std::string(port) + " is not between 1 and 65535";
    }
    return {};
}

// A POP3 server text without its "/ssl", "/tls" and "/novalidate-cert" options.
std::string pop3HostAndPort(std::string_view server) {
    std::string text = AsciiCase::lower(server);
    for (std::string_view option : {"/novalidate-cert", "/ssl", "/tls"}) {
        for (std::size_t at; (at = text.find(option)) != std::string::npos;) {
            text.erase(at, option.size());
        }
    }
    return text;
}

// "a, b, c".
template <typename List>
std::string joined(const List& keys) {
    std::string text;
    for (std::string_view key : keys) text += (text.empty() ? "" : ", ") + std::string(key);
    return text;
}

// Reads one table of the document, field by field, recording faults with their lines.
class TableReader {
public:
    TableReader(const toml::table& table, std::string path, std::vector<ConfigTomlError>& errors)
        : table_(table), path_(std::move(path)), errors_(errors) {}

    void allowOnly(std::span<const std::string_view> keys) {
        for (auto&& [key, node] : table_) {
            if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
                fail(static_cast<int>(key.source().begin.line), key.str(),
                     "unknown key (expected one of: " + joined(keys) + ")");
            }
        }
    }

    bool has(std::string_view key) const { return table_.contains(key); }

    // The field's bytes, when present and well-typed.
    std::optional<std::string> text(std::string_view key) {
        const toml::node* node = table_.get(key);
        if (!node) return std::nullopt;
        if (auto value = node->value<std::string>()) return *value;
        if (const toml::table* bytes = node->as_table()) {
            const toml::node* hex = bytes->get(schema::kBytesKey);
            std::optional<std::string> digits = hex ? hex->value<std::string>() : std::nullopt;
            if (bytes->size() == 1 && digits) {
                if (auto decoded = fromHex(*digits)) return decoded;
            }
        }
        fail(*node, key, "must be a string (or { bytes = \"<hex digits>\" })");
        return std::nullopt;
    }

    // A text field checked against its slot: at most `maxBytes` bytes, no NUL, upper case when
    // asked. Absent keys leave `out` unchanged and give false.
    template <std::size_t N>
    bool text(std::string_view key, FixedText<N>& out, LetterCase letterCase = LetterCase::Any,
              std::size_t maxBytes = FixedText<N>::kMaxChars) {
        std::optional<std::string> value = text(key);
        if (!value) return false;
        const toml::node& node = *table_.get(key);
        if (value->find('\0') != std::string::npos) {
            fail(node, key, "must not contain a NUL character");
        } else if (value->size() > maxBytes) {
            fail(node, key,
                 "too long: " + std::to_string(value->size()) + " bytes, at most " +
                     std::to_string(maxBytes));
        } else if (letterCase == LetterCase::Upper && AsciiCase::hasLower(*value)) {
            fail(node, key, "must be in upper case (\"" + *value + "\")");
        } else {
            out.assign(*value, maxBytes);
        }
        return true;
    }

    // A setting of a table (SettingInfo.h), read as its kind: true when the key is there. A value
    // of the wrong type is a fault and leaves `out` as it was; whether a value of the right type
    // can be kept is for the caller to check (its rules may depend on other settings).
    bool setting(const SettingInfo& info, SettingValue& out) {
        const toml::node* node = table_.get(info.key);
        if (!node) return false;
        switch (info.kind) {
            case SettingKind::Flag:
                if (auto value = flag(info.key)) out = *value;
                break;
            case SettingKind::Count:
                if (auto value = node->value_exact<std::int64_t>()) {
                    out = *value;
                } else {
                    fail(*node, info.key, "must be " + SettingValues::expected(info));
                }
                break;
            case SettingKind::Choice: {
                auto value = node->value_exact<std::string>();
                auto index = value ? SettingValues::choiceOfKey(info, *value) : std::nullopt;
                if (index) {
                    out = *index;
                } else {
                    fail(*node, info.key,
                         (value ? "\"" + *value + "\" is not " : std::string("must be ")) +
                             SettingValues::expected(info));
                }
                break;
            }
            case SettingKind::Text:
            case SettingKind::Path:
                // Also in the form of bytes, which the rules then refuse as not UTF-8.
                if (std::optional<std::string> value = text(info.key)) out = *value;
                break;
        }
        return true;
    }

    // Every row of `table` in `group` (every group when empty) into `values`: read as its kind,
    // and then, unless `check` is false, checked by its kind and rule.
    template <class Row, std::size_t N, class Owner>
    void settings(const std::array<Row, N>& table, std::string_view group, Owner& values,
                  bool check = true) {
        for (const Row& row : table) {
            if (!group.empty() && row.info.group != group) continue;
            SettingValue value = row.access.get(values);
            if (!setting(row.info, value)) continue;
            row.access.set(values, value);
            if (!check) continue;
            if (std::string fault = SettingValues::fault(row.info, value); !fault.empty())
                fail(*table_.get(row.info.key), row.info.key, fault);
        }
    }

    // A password is sent as one protocol command line: a CR or LF in it would end the line there
    // and the rest would reach the server as a command of its own.
    void refuseLineBreaks(std::string_view key, std::string_view value) {
        if (value.find_first_of("\r\n") == std::string_view::npos) return;
        fail(*table_.get(key), key,
             "must not contain a line break (CR or LF): it could not be sent to the server");
    }

    std::optional<bool> flag(std::string_view key) {
        const toml::node* node = table_.get(key);
        if (!node) return std::nullopt;
        if (auto value = node->value_exact<bool>()) return value;
        fail(*node, key, "must be true or false");
        return std::nullopt;
    }

    std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max) {
        const toml::node* node = table_.get(key);
        if (!node) return std::nullopt;
        auto value = node->value_exact<std::int64_t>();
        if (!value || *value < min || *value > max) {
            fail(*node, key,
                 "must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
            return std::nullopt;
        }
        return value;
    }

    // One of `labels`, returned as its index.
    std::optional<std::size_t> label(std::string_view key,
                                     std::span<const std::string_view> labels) {
        const toml::node* node = table_.get(key);
        if (!node) return std::nullopt;
        auto value = node->value_exact<std::string>();
        if (value) {
            auto found = std::find(labels.begin(), labels.end(), *value);
            if (found != labels.end()) return static_cast<std::size_t>(found - labels.begin());
        }
        std::string shown = value ? "\"" + *value + "\" is not one of: " : "must be one of: ";
        fail(*node, key, shown + joined(labels));
        return std::nullopt;
    }

    // "HH:MM:SS" below 24 hours, or the exact form { value = <days>, status = <0..2> }.
    void interval(std::string_view key, ConfigTime& out) {
        const toml::node* node = table_.get(key);
        if (!node) return;
        if (auto value = node->value_exact<std::string>()) {
            int h = 0, m = 0, s = 0;
            char end = 0;
            if (std::sscanf(value->c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &end) == 3 &&
                value->size() == 8 && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) {
                out = ConfigTime::fromHms(h, m, s);
                return;
            }
            fail(*node, key, "\"" + *value + "\" is not a time below 24 hours written as HH:MM:SS");
            return;
        }
        if (const toml::table* exact = node->as_table()) {
            TableReader inner(*exact, path_ + "." + std::string(key), errors_);
            inner.allowOnly(std::array{schema::kIntervalValueKey, schema::kIntervalStatusKey});
            const toml::node* days = exact->get(schema::kIntervalValueKey);
            std::optional<double> daysValue = days ? days->value<double>() : std::nullopt;
            auto status = inner.integer(schema::kIntervalStatusKey, 0, 2);
            if (!daysValue) {
                fail(*node, key, "the exact form needs a number `value` (days)");
            } else if (status) {
                out = ConfigTime{*daysValue, static_cast<std::int32_t>(*status)};
            } else if (!exact->contains(schema::kIntervalStatusKey)) {
                fail(*node, key, "the exact form needs `status` (0, 1 or 2)");
            }
            return;
        }
        fail(*node, key, "must be a time written as \"HH:MM:SS\"");
    }

    // A field of a list slot, read as its kind (see visitMailboxFields) with its table entry's
    // key, limits and case. A value with a fault leaves the field unchanged. True when the key
    // holds a text of the right type (for a text field) or is present (for the others).
    template <class Field>
    bool field(const FieldInfo<Field>& info, std::uint8_t& flag) {
        if (auto value = this->flag(info.tomlKey)) flag = *value ? 1 : 0;
        return has(info.tomlKey);
    }
    template <class Field, std::size_t N>
    bool field(const FieldInfo<Field>& info, FixedText<N>& out) {
        return text(info.tomlKey, out, info.letterCase, info.storedLimit);
    }
    template <class Field>
    bool field(const FieldInfo<Field>& info, std::int32_t& kilobytes) {
        if (auto value = integer(info.tomlKey, 0, schema::largestOfDigits(info.dialogLimit)))
            kilobytes = static_cast<std::int32_t>(*value);
        return has(info.tomlKey);
    }
    template <class Field>
    bool field(const FieldInfo<Field>& info, std::uint32_t& mode) {
        if (auto index = label(info.tomlKey, kDistributionModeLabels))
            mode = distributionModeFromLabel(kDistributionModeLabels[*index]);
        return has(info.tomlKey);
    }

    void fail(const toml::node& node, std::string_view key, std::string message) {
        fail(lineOf(node), key, std::move(message));
    }
    void fail(int line, std::string_view key, std::string message) {
        errors_.push_back({line, path_ + "." + std::string(key), std::move(message)});
    }
    void failTable(std::string message) {
        errors_.push_back({lineOf(table_), path_, std::move(message)});
    }

private:
    static std::optional<std::string> fromHex(std::string_view digits) {
        if (digits.size() % 2 != 0) return std::nullopt;
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        std::string bytes;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            int hi = nibble(digits[i]);
            int lo = nibble(digits[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes += static_cast<char>(hi * 16 + lo);
        }
        return bytes;
    }

    const toml::table& table_;
    std::string path_;
    std::vector<ConfigTomlError>& errors_;
};

// The keys of `fixed`, then those of the rows of `table` in `group` (every group when empty).
template <class Row, std::size_t N>
std::vector<std::string_view> keysWith(std::span<const std::string_view> fixed,
                                       const std::array<Row, N>& table, std::string_view group) {
    std::vector<std::string_view> keys(fixed.begin(), fixed.end());
    for (const Row& row : table) {
        if (group.empty() || row.info.group == group) keys.push_back(row.info.key);
    }
    return keys;
}

void readConnection(const toml::table& table, const ConfigRecord* stored, ConfigRecord& record,
                    GatewaySettings& gateway, std::vector<ConfigTomlError>& errors) {
    TableReader in(table, std::string(schema::kConnection), errors);
    static constexpr std::array kRecordKeys = {schema::kType,          schema::kDialupEntry,
                                               schema::kDialupUser,    schema::kDialupPassword,
                                               schema::kDialupDomain,  schema::kSmtpServer,
                                               schema::kCheckInterval, schema::kRetryInterval};
    in.allowOnly(keysWith(kRecordKeys, kGatewaySettings, schema::kConnection));
    in.settings(kGatewaySettings, schema::kConnection, gateway);
    if (auto type = in.label(schema::kType, schema::kConnectionTypes)) {
        record.connectionType = static_cast<std::uint32_t>(*type);
    }
    in.text(schema::kDialupEntry, record.dialupEntry);
    in.text(schema::kDialupUser, record.dialupUser);
    if (in.text(schema::kDialupPassword, record.dialupPassword)) {
        in.refuseLineBreaks(schema::kDialupPassword, record.dialupPassword.view());
    } else if (stored) {
        record.dialupPassword = stored->dialupPassword;
    }
    in.text(schema::kDialupDomain, record.dialupDomain);
    if (in.text(schema::kSmtpServer, record.smtpServer)) {
        std::string_view server = record.smtpServer.view();
        std::string fault = server.find_first_not_of(" \t") == std::string_view::npos
                                ? "an SMTP server is required"
                                : portFault(server);
        if (!fault.empty()) in.fail(*table.get(schema::kSmtpServer), schema::kSmtpServer, fault);
    }
    // The dialog's defaults would dial its first entry and send to a made-up server: a
    // configuration always says how the gateway connects and where the mail goes.
    if (!in.has(schema::kType)) {
        in.failTable("`type` is missing (one of: " + joined(schema::kConnectionTypes) + ")");
    }
    if (!in.has(schema::kSmtpServer)) {
        in.failTable("`smtp_server` is missing (the SMTP server that takes the mail, host[:port])");
    }
    in.interval(schema::kCheckInterval, record.checkInterval);
    in.interval(schema::kRetryInterval, record.retryInterval);
}

// The stored mailbox whose password an entry without one keeps: the same slot when it names the
// same server and user, else the first slot that does.
const MailboxEntry* storedMailbox(const ConfigRecord* stored, std::size_t slot,
                                  const MailboxEntry& entry) {
    if (!stored) return nullptr;
    auto same = [&](const MailboxEntry& other) {
        return other.server.view() == entry.server.view() &&
               other.mailbox.view() == entry.mailbox.view();
    };
    if (same(stored->mailboxes[slot])) return &stored->mailboxes[slot];
    for (const MailboxEntry& other : stored->mailboxes) {
        if (same(other)) return &other;
    }
    return nullptr;
}

// The settings under a mailbox (MailboxSettings.h), checked; a secret left out keeps the stored
// one of the same mailbox.
MailboxSettings readMailboxSettings(TableReader& in, const toml::table& table,
                                    const MailboxEntry& entry, const Settings* stored) {
    MailboxSettings settings;
    in.settings(kMailboxSettings, {}, settings, false);
    const MailboxSettings storedSettings =
        stored ? stored->mailboxes.find(entry) : MailboxSettings{};
    for (const auto& row : kMailboxSettings) {
        if (row.info.secret && !table.contains(row.info.key))
            row.access.set(settings, row.access.get(storedSettings));
    }
    for (const MailboxSettingFault& fault : checkMailboxSettings(settings)) {
        std::string_view key = settingRow(fault.field).info.key;
        if (fault.kind == MailboxSettingFault::Kind::Missing || !table.contains(key)) {
            in.failTable("`" + std::string(key) + "` is missing: " + fault.reason);
        } else {
            in.fail(*table.get(key), key, fault.reason);
        }
    }
    return settings;
}

void readMailbox(const toml::table& table, std::size_t slot, const Settings* stored,
                 MailboxEntry& entry, MailboxSettings& settings,
                 std::vector<ConfigTomlError>& errors) {
    using enum MailboxField;
    TableReader in(table, std::string(schema::kMailboxes) + "[" + std::to_string(slot) + "]",
                   errors);
    static constexpr auto kRecordKeys = [] {
        std::array<std::string_view, kMailboxFields.size()> keys{};
        for (const FieldInfo<MailboxField>& info : kMailboxFields)
            keys[fieldIndex(info.field)] = info.tomlKey;
        return keys;
    }();
    in.allowOnly(keysWith(kRecordKeys, kMailboxSettings, {}));
    auto key = [](MailboxField field) { return fieldInfo(field).tomlKey; };
    auto missing = [&](MailboxField field) {
        return "`" + std::string(key(field)) + "` is missing";
    };

    // Absent keys leave what the dialog's Add starts from, but for deleting (required below).
    entry.enabled = 1;
    std::array<bool, kMailboxFields.size()> given{};
    visitMailboxFields(entry, [&](MailboxField field, auto& value) {
        given[fieldIndex(field)] = in.field(fieldInfo(field), value);
    });

    if (given[fieldIndex(Server)]) {
        std::string fault = portFault(pop3HostAndPort(entry.server.view()));
        if (!fault.empty()) in.fail(*table.get(key(Server)), key(Server), fault);
    }
    if (!in.has(key(Server))) in.failTable(missing(Server));
    // Deleting mail on the server is never assumed: a mailbox that is downloaded says which.
    if (!entry.server.empty() && !in.has(key(DeleteAfterDownload))) {
        in.failTable(missing(DeleteAfterDownload) +
                     ": true deletes each message on the server once it is stored, false keeps "
                     "it there");
    }
    // An unused slot (no server) only keeps its place; a mailbox that is downloaded needs
    // somewhere to send what cannot be distributed.
    if (!entry.server.empty()) {
        if (const toml::node* node = table.get(key(Recipient))) {
            std::optional<std::string> text = node->value<std::string>();
            if (text && text->find_first_not_of(" \t") == std::string::npos) {
                in.fail(*node, key(Recipient), "a recipient is required");
            }
        } else {
            in.failTable(missing(Recipient) + " (a recipient is required)");
        }
    }
    settings = readMailboxSettings(in, table, entry, stored);
    if (given[fieldIndex(Password)]) {
        in.refuseLineBreaks(key(Password), entry.password.view());
    } else if (const MailboxEntry* old =
                   storedMailbox(stored ? &stored->record() : nullptr, slot, entry)) {
        entry.password = old->password;
    } else if (usesOAuth2(settings.signIn.method)) {
        // Signs in with a token: the password stays empty.
    } else if (!entry.server.empty() || !entry.mailbox.empty()) {
        in.failTable(missing(Password) + " and no stored mailbox \"" +
                     std::string(entry.mailbox.view()) + "\" on \"" +
                     std::string(entry.server.view()) + "\" has one to keep; write " +
                     std::string(key(Password)) + " = \"...\"");
    }
}

void readDistribution(const toml::table& table, std::size_t slot, DistributionEntry& entry,
                      std::vector<ConfigTomlError>& errors) {
    using enum DistributionField;
    TableReader in(table, std::string(schema::kDistribution) + "[" + std::to_string(slot) + "]",
                   errors);
    static constexpr auto kKeys = [] {
        std::array<std::string_view, kDistributionFields.size() + 1> keys{};
        std::size_t at = 0;
        for (const FieldInfo<DistributionField>& info : kDistributionFields) {
            keys[at++] = info.tomlKey;
            if (info.field == FriendlyName) keys[at++] = schema::kCheckFriendlyName;
        }
        return keys;
    }();
    in.allowOnly(kKeys);

    std::array<bool, kDistributionFields.size()> given{};
    visitDistributionFields(entry, [&](DistributionField field, auto& value) {
        given[fieldIndex(field)] = in.field(fieldInfo(field), value);
    });
    std::string_view received = fieldInfo(ReceivedEmail).tomlKey;
    if (!given[fieldIndex(ReceivedEmail)] && !in.has(received)) {
        in.failTable("`" + std::string(received) + "` is missing");
    }
    // As the dialog does when the recipient box is left empty.
    if (!given[fieldIndex(Recipient)]) entry.recipient = entry.receivedEmail;
    bool check = in.flag(schema::kCheckFriendlyName).value_or(!entry.friendlyName.empty());
    entry.checkFriendlyName = check ? 1 : 0;
}

// The tables of an array of tables, with a fault for anything else and for more than 128.
std::vector<const toml::table*> slotTables(const toml::node& node, std::string_view name,
                                           std::vector<ConfigTomlError>& errors) {
    std::vector<const toml::table*> tables;
    const toml::array* array = node.as_array();
    if (!array) {
        errors.push_back({lineOf(node), std::string(name),
                          "must be an array of tables [[" + std::string(name) + "]]"});
        return tables;
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
        const toml::node& item = *array->get(i);
        if (i == ConfigRecord::kSlots) {
            errors.push_back({lineOf(item), std::string(name) + "[" + std::to_string(i) + "]",
                              "too many entries: at most " + std::to_string(ConfigRecord::kSlots)});
            break;
        }
        if (const toml::table* table = item.as_table()) {
            tables.push_back(table);
        } else {
            errors.push_back({lineOf(item), std::string(name) + "[" + std::to_string(i) + "]",
                              "must be a table"});
        }
    }
    return tables;
}

// Keeps each used slot's settings in `list`, refusing two slots of one mailbox that disagree (the
// settings file keeps one value per mailbox: a second slot must not change it).
void collectPerMailbox(const std::vector<const toml::table*>& tables, const ConfigRecord& record,
                       const std::vector<MailboxSettings>& values, MailboxSettingsList& list,
                       std::vector<ConfigTomlError>& errors) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const MailboxEntry& entry = record.mailboxes[i];
        if (entry.server.empty()) continue;
        for (std::size_t first = 0; first < i; ++first) {
            if (!MailboxKey::of(entry).names(record.mailboxes[first])) continue;
            for (const auto& row : kMailboxSettings) {
                if (row.access.get(values[first]) == row.access.get(values[i])) continue;
                errors.push_back({lineOf(*tables[i]),
                                  std::string(schema::kMailboxes) + "[" + std::to_string(i) + "]",
                                  "names the same mailbox on the same server as " +
                                      std::string(schema::kMailboxes) + "[" +
                                      std::to_string(first) + "] but another `" +
                                      std::string(row.info.key) +
                                      "`; a mailbox has one value of each setting"});
                break;
            }
            break;
        }
        list.set(MailboxKey::of(entry), values[i]);
    }
}

// Whether `name` is a table of settings of the whole gateway of its own (as [alerts]), not one of
// the record's.
bool isGroupTable(std::string_view name) {
    if (name == schema::kConnection) return false;
    return std::any_of(kGatewaySettings.begin(), kGatewaySettings.end(),
                       [&](const auto& row) { return row.info.group == name; });
}

// The tables a document may hold: the record's, then those of the gateway's settings.
std::vector<std::string_view> topLevelKeys() {
    std::vector<std::string_view> keys = {schema::kConnection, schema::kMailboxes,
                                          schema::kDistribution};
    for (const auto& row : kGatewaySettings) {
        if (isGroupTable(row.info.group) &&
            std::find(keys.begin(), keys.end(), row.info.group) == keys.end())
            keys.push_back(row.info.group);
    }
    return keys;
}

// Every setting of `group` from `from` into `to`.
void copyGroup(const GatewaySettings& from, std::string_view group, GatewaySettings& to) {
    for (const auto& row : kGatewaySettings) {
        if (row.info.group == group) row.access.set(to, row.access.get(from));
    }
}

}  // namespace

std::unique_ptr<Settings> ConfigTomlReader::read(std::string_view document) {
    errors_.clear();
    toml::table root;
    try {
        root = toml::parse(document);
    } catch (const toml::parse_error& error) {
        errors_.push_back({static_cast<int>(error.source().begin.line),
                           {},
                           "not valid TOML: " + std::string(error.description())});
        return nullptr;
    }

    auto settings = std::make_unique<Settings>();
    ConfigRecord& record = settings->record();
    record.dialupPassword =
        stored_ ? stored_->record().dialupPassword : decltype(record.dialupPassword){};
    // A group of its own that the document leaves out keeps its stored settings; those under
    // [connection] take their defaults, as the record's keys there do.
    if (stored_) settings->gateway = stored_->gateway;
    copyGroup(GatewaySettings{}, schema::kConnection, settings->gateway);

    if (!root.contains(schema::kConnection)) {
        errors_.push_back({0, std::string(schema::kConnection),
                           "the table is missing: a configuration needs [connection] with `type` "
                           "and `smtp_server`"});
    }
    for (auto&& [key, node] : root) {
        std::string_view name = key.str();
        if (name == schema::kConnection) {
            if (const toml::table* table = node.as_table()) {
                readConnection(*table, stored_ ? &stored_->record() : nullptr, record,
                               settings->gateway, errors_);
            } else {
                errors_.push_back({lineOf(node), std::string(name), "must be a table"});
            }
        } else if (name == schema::kMailboxes) {
            std::vector<const toml::table*> tables = slotTables(node, name, errors_);
            std::vector<MailboxSettings> values(tables.size());
            for (std::size_t i = 0; i < tables.size(); ++i)
                readMailbox(*tables[i], i, stored_, record.mailboxes[i], values[i], errors_);
            collectPerMailbox(tables, record, values, settings->mailboxes, errors_);
        } else if (name == schema::kDistribution) {
            std::vector<const toml::table*> tables = slotTables(node, name, errors_);
            for (std::size_t i = 0; i < tables.size(); ++i) {
                readDistribution(*tables[i], i, record.distribution[i], errors_);
            }
        } else if (isGroupTable(name)) {
            if (const toml::table* table = node.as_table()) {
                TableReader in(*table, std::string(name), errors_);
                in.allowOnly(keysWith(std::span<const std::string_view>(), kGatewaySettings, name));
                GatewaySettings read;
                in.settings(kGatewaySettings, name, read);
                copyGroup(read, name, settings->gateway);
            } else {
                errors_.push_back({lineOf(node), std::string(name), "must be a table"});
            }
        } else {
            errors_.push_back({static_cast<int>(key.source().begin.line), std::string(name),
                               "unknown key (expected " + joined(topLevelKeys()) + ")"});
        }
    }
    std::stable_sort(
        errors_.begin(), errors_.end(),
        [](const ConfigTomlError& a, const ConfigTomlError& b) { return a.line < b.line; });
    if (!errors_.empty()) return nullptr;
    return settings;
}
