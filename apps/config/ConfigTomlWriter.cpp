/*
 * Turns the configuration record and its side settings into TOML text. TomlLines collects the
 * lines in one string stream, and every value passes through it as text, a flag, an integer, an
 * interval or a password. write emits, in order, the [connection] table and its settings, each
 * used mailbox slot with the mailbox's own settings, each used distribution slot, and then every
 * other settings group that differs from its defaults. usedSlots decides how many slots are
 * written, and writeSettings walks a settings table row by row, skipping rows of other groups and,
 * unless told otherwise, rows still at their default.
 */
#include "apps/config/ConfigTomlWriter.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <type_traits>

#include "apps/config/ConfigTomlSchema.h"
#include "engine/config/DistributionField.h"
#include "engine/config/DistributionMode.h"
#include "engine/config/MailboxField.h"
#include "engine/config/SettingValues.h"
#include "engine/text/Utf8Text.h"

namespace {

namespace schema = ConfigTomlSchema;
using Passwords = ConfigTomlWriter::Passwords;

// Writes `key = value` lines; values are formatted by the TOML library so quoting and escapes
// are always valid.
class TomlLines {
public:
    void comment(std::string_view text) { out_ << "# " << text << '\n'; }
    void blank() { out_ << '\n'; }
    void header(std::string_view text) { out_ << text << '\n'; }
    // The start of one element of an array of tables, with the slot it fills.
    void slot(std::string_view array, std::size_t index) {
        // The blank line and the "# slot" comment come before the fields, so each array element
        // starts on its own and shows its slot number.
        out_ << "\n[[" << array << "]]\n# slot " << index << '\n';
    }

    void text(std::string_view key, std::string_view bytes) {
        out_ << key << " = ";
        // Bytes that are not valid UTF-8 go out as hex under `bytes`, so the reader can restore
        // them unchanged. Valid text is quoted and escaped by the TOML library.
        if (Utf8Text::isValid(bytes)) {
            out_ << toml::value<std::string>(std::string(bytes));
        } else {
            out_ << "{ " << schema::kBytesKey << " = \"" << Utf8Text::hex(bytes) << "\" }";
        }
        out_ << '\n';
    }
    void flag(std::string_view key, bool value) {
        out_ << key << " = " << (value ? "true" : "false") << '\n';
    }
    void integer(std::string_view key, long long value) { out_ << key << " = " << value << '\n'; }
    void interval(std::string_view key, const ConfigTime& time) {
        out_ << key << " = ";
        // A canonical interval is written as two-digit fields, so 1 hour 5 minutes becomes
        // "01:05:00".
        if (auto hms = schema::canonicalHms(time)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", (*hms)[0], (*hms)[1], (*hms)[2]);
            out_ << '"' << buffer << '"';
        } else {
            // Any other interval keeps its raw day count and status number, so the reader can
            // rebuild the same ConfigTime even when it is not a clean time of day.
            out_ << "{ " << schema::kIntervalValueKey << " = " << toml::value<double>(time.value)
                 << ", " << schema::kIntervalStatusKey << " = " << time.status << " }";
        }
        out_ << '\n';
    }
    void password(std::string_view key, std::string_view bytes, Passwords passwords) {
        // An empty password is written in every mode. A set one is written in the clear with
        // Include, as the mask with Mask, and not at all with Omit, so Omit with "abc" produces no
        // line.
        if (bytes.empty() || passwords == Passwords::Include) {
            text(key, bytes);
        } else if (passwords == Passwords::Mask) {
            text(key, schema::kMaskedPassword);
        }
    }

    // A field of a list slot, written as its kind (see visitMailboxFields) reads in TOML.
    void value(std::string_view key, std::uint8_t flag) { this->flag(key, flag != 0); }
    template <std::size_t N>
    void value(std::string_view key, const FixedText<N>& text) {
        this->text(key, text.view());
    }
    void value(std::string_view key, std::int32_t kilobytes) { integer(key, kilobytes); }
    void value(std::string_view key, std::uint32_t mode) { text(key, distributionModeLabel(mode)); }

    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

template <typename Slot, std::size_t N>
std::size_t usedSlots(const std::array<Slot, N>& slots) {
    // Counts back from the end past slots equal to a default-built Slot. With slots 0 and 2 used
    // out of 128 it gives 3, so the empty slot 1 is still written and the slots keep their
    // numbers.
    std::size_t used = N;
    while (used > 0 && slots[used - 1] == Slot{}) --used;
    return used;
}

// The settings of `table` in `group` (every group when empty) that differ from their defaults, or
// with `whole` all of them, each as its kind reads in TOML.
template <class Row, std::size_t N, class Owner>
void writeSettings(TomlLines& toml, const std::array<Row, N>& table, const Owner& values,
                   Passwords passwords, std::string_view group = {}, bool whole = false) {
    // A default-built Owner supplies each row's default, read through the same accessor as the
    // real value.
    const Owner defaults{};
    for (const Row& row : table) {
        if (!group.empty() && row.info.group != group) continue;
        const SettingValue value = row.access.get(values);
        if (!whole && value == row.access.get(defaults)) continue;
        // A setting holds a bool, a 64-bit number or text. A Choice number is written as its
        // label, and secret text follows the password rule.
        if (const bool* flag = std::get_if<bool>(&value)) {
            toml.flag(row.info.key, *flag);
        } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
            if (row.info.kind == SettingKind::Choice) {
                toml.text(row.info.key, SettingValues::choiceKey(row.info, *number));
            } else {
                toml.integer(row.info.key, *number);
            }
        } else if (row.info.secret) {
            toml.password(row.info.key, std::get<std::string>(value), passwords);
        } else {
            toml.text(row.info.key, std::get<std::string>(value));
        }
    }
}

// Whether a setting of `group` differs from its default.
bool groupIsSet(const GatewaySettings& gateway, std::string_view group) {
    // A group counts as set when any of its rows differs from a default-built GatewaySettings.
    const GatewaySettings defaults;
    return std::any_of(kGatewaySettings.begin(), kGatewaySettings.end(), [&](const auto& row) {
        return row.info.group == group && row.access.get(gateway) != row.access.get(defaults);
    });
}

}  // namespace

std::string ConfigTomlWriter::write(const Settings& settings, Passwords passwords) {
    const ConfigRecord& record = settings.record();
    TomlLines toml;
    toml.comment("VelquorinMail configuration (VLQRIN.CFG).");
    if (passwords == Passwords::Omit) {
        toml.comment("Passwords are left out: importing keeps the stored password of the same");
        toml.comment("mailbox (same server and user name) and the stored dial-up password;");
        toml.comment("secrets such as oauth_client_secret are kept the same way.");
    }
    toml.blank();

    toml.header("[connection]");
    toml.comment("type: \"dialup\" (dial-up entry), \"manual\" (dialer run by hand) or \"lan\"");
    std::uint32_t type = record.connectionType;
    // The label array has three entries, so a stored type of 7 is written as "dialup".
    if (type >= schema::kConnectionTypes.size()) type = 0;  // acts as dial-up
    toml.text(schema::kType, schema::kConnectionTypes[type]);
    toml.text(schema::kDialupEntry, record.dialupEntry.view());
    toml.text(schema::kDialupUser, record.dialupUser.view());
    toml.password(schema::kDialupPassword, record.dialupPassword.view(), passwords);
    if (!record.dialupDomain.empty()) toml.text(schema::kDialupDomain, record.dialupDomain.view());
    toml.text(schema::kSmtpServer, record.smtpServer.view());
    toml.interval(schema::kCheckInterval, record.checkInterval);
    toml.interval(schema::kRetryInterval, record.retryInterval);
    // Only the [connection] rows that differ from their defaults follow the fixed keys.
    writeSettings(toml, kGatewaySettings, settings.gateway, passwords, schema::kConnection);

    std::size_t mailboxes = usedSlots(record.mailboxes);
    for (std::size_t i = 0; i < mailboxes; ++i) {
        const MailboxEntry& m = record.mailboxes[i];
        toml.slot(schema::kMailboxes, i);
        // The password field is written from m.password through the password rule, so the export
        // mode decides whether it is written, masked or left out. Every other field goes through
        // the type-chosen value overload.
        visitMailboxFields(m, [&](MailboxField field, const auto& value) {
            std::string_view key = fieldInfo(field).tomlKey;
            if (field == MailboxField::Password) {
                toml.password(key, m.password.view(), passwords);
            } else {
                toml.value(key, value);
            }
        });
        // Only a slot with a server gets settings, looked up by the mailbox's entry.
        if (!m.server.empty())
            writeSettings(toml, kMailboxSettings, settings.mailboxes.find(m), passwords);
    }

    std::size_t entries = usedSlots(record.distribution);
    for (std::size_t i = 0; i < entries; ++i) {
        const DistributionEntry& d = record.distribution[i];
        toml.slot(schema::kDistribution, i);
        visitDistributionFields(d, [&](DistributionField field, const auto& value) {
            toml.value(fieldInfo(field).tomlKey, value);
            // The dialog stores 1 when a friendly name is set and 0 otherwise. With a name "Sales"
            // and a stored 0, `check_friendly_name = false` is written, and with a matching flag
            // nothing is.
            if (field == DistributionField::FriendlyName &&
                d.checkFriendlyName != (d.friendlyName.empty() ? 0 : 1)) {
                toml.flag(schema::kCheckFriendlyName, d.checkFriendlyName != 0);
            }
        });
    }

    // Each group name is seen once. [connection] is skipped because its rows were written above.
    // Any other group gets a header and all its rows, but only when at least one row differs from
    // its default.
    std::vector<std::string_view> groups;
    for (const auto& row : kGatewaySettings) {
        const std::string_view group = row.info.group;
        if (group == schema::kConnection ||
            std::find(groups.begin(), groups.end(), group) != groups.end())
            continue;
        groups.push_back(group);
        if (!groupIsSet(settings.gateway, group)) continue;
        toml.blank();
        toml.header("[" + std::string(group) + "]");
        writeSettings(toml, kGatewaySettings, settings.gateway, passwords, group, true);
    }
    return toml.str();
}
