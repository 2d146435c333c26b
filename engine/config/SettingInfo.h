// SettingInfo: the description of one setting kept beside VLQRIN.CFG, and the row of a settings
// table that ties it to the member of the struct that holds its value.
//
// Every reader and writer of these settings iterates the tables (GatewaySettings.h,
// MailboxSettings.h): the JSON files, the TOML document of velquorin-config, its checks, the
// configuration dialog's boxes and the manual's test. So a setting's key, kind, range, unit,
// default and help are written once, and they cannot disagree. The default is the value a
// default-constructed struct holds. Constants; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// What a setting holds, and so how it is written in JSON and TOML and edited in the dialog.
enum class SettingKind {
    Flag,    // true or false (a check box)
    Count,   // a whole number from `least` to `most`, in `unit` (a number box)
    Choice,  // one of `choices`, written as its key, shown as its label (a drop-down list)
    Text,    // a UTF-8 text of at most `most` bytes without control characters (a text box)
    Path,    // a text that names a file (a text box with "Browse...")
};

struct SettingChoice {
    std::string_view key;    // in the files and the TOML document
    std::string_view label;  // in the dialog
};

struct SettingInfo {
    // Where the setting belongs: for a setting of the whole gateway, the TOML table and the JSON
    // object that hold it ("connection", "alerts") and the dialog page that shows it; for a
    // setting of a mailbox, the group of boxes of the mailbox editor ("signin", "trust").
    std::string_view group;
    std::string_view key;  // in the TOML document and the JSON file
    SettingKind kind;
    std::string_view label;      // the dialog's label for the box
    std::string_view help;       // one line for people: the box's tooltip and the manual
    std::string_view unit = {};  // a count's unit in words ("hours"); empty for a plain number
    std::int64_t least = 0;      // a count's smallest value
    std::int64_t most = 0;       // a count's largest value; the most bytes of a text
    std::span<const SettingChoice> choices = {};
    // What a count of 0 does when it turns something off ("off"); empty when 0 is a number.
    std::string_view offText = {};
    // A secret (a client secret): left out of an export without passwords, masked by `show`,
    // kept from the stored settings when an import leaves it out, typed in a password box.
    bool secret = false;
    // A text's own rule beyond kind and length: what is wrong with `text`, in words without the
    // setting's name; empty when it can be used. Called for texts that are not empty.
    std::string (*fault)(std::string_view text) = nullptr;
    // The width of its column in a list that shows it (the mailbox list); 0 keeps it hidden.
    int columnWidth = 0;
};

// A setting's value as the readers and writers handle it: a flag, a whole number (a count, or a
// choice's position in its list), or a text.
using SettingValue = std::variant<bool, std::int64_t, std::string>;

// How a table row reaches its value in the struct `Owner` that holds it.
template <class Owner>
struct SettingAccess {
    SettingValue (*get)(const Owner& owner);
    // `value` must be of the kind the row describes (see settingFault).
    void (*set)(Owner& owner, const SettingValue& value);
};

// One row of a settings table: the setting's name in the code, its description and its member.
template <class Id, class Owner>
struct SettingRow {
    Id id;
    SettingInfo info;
    SettingAccess<Owner> access;
};

namespace SettingMember {

template <auto First, auto... Rest, class Object>
constexpr auto& reach(Object& object) {
    if constexpr (sizeof...(Rest) == 0) {
        return object.*First;
    } else {
        return reach<Rest...>(object.*First);
    }
}

}  // namespace SettingMember

// The access to the member at `Path` of `Owner` (a member, or a member of a member): a bool as a
// flag, an integer as a count, an enum as the position of its choice (the choices are listed in
// the enum's order), a std::string as a text.
template <class Owner, auto... Path>
constexpr SettingAccess<Owner> settingMember() {
    return {[](const Owner& owner) -> SettingValue {
                const auto& member = SettingMember::reach<Path...>(owner);
                using Member = std::decay_t<decltype(member)>;
                if constexpr (std::is_same_v<Member, bool>) {
                    return member;
                } else if constexpr (std::is_enum_v<Member> || std::is_integral_v<Member>) {
                    return static_cast<std::int64_t>(member);
                } else {
                    return std::string(member);
                }
            },
            [](Owner& owner, const SettingValue& value) {
                auto& member = SettingMember::reach<Path...>(owner);
                using Member = std::decay_t<decltype(member)>;
                if constexpr (std::is_same_v<Member, bool>) {
                    member = std::get<bool>(value);
                } else if constexpr (std::is_enum_v<Member> || std::is_integral_v<Member>) {
                    member = static_cast<Member>(std::get<std::int64_t>(value));
                } else {
                    member = std::get<std::string>(value);
                }
            }};
}

// Whether each row sits at the position of its id, and each count and choice is described
// whole; checked once per table at compile time.
template <class Row, std::size_t N>
constexpr bool isWellFormedSettings(const std::array<Row, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        const SettingInfo& info = table[i].info;
        if (static_cast<std::size_t>(table[i].id) != i) return false;
        if (info.key.empty() || info.label.empty() || info.help.empty()) return false;
        if (info.kind == SettingKind::Count && info.least > info.most) return false;
        if (info.kind == SettingKind::Choice && info.choices.empty()) return false;
        if ((info.kind == SettingKind::Text || info.kind == SettingKind::Path) && info.most <= 0)
            return false;
    }
    return true;
}

// The limits the tables give their settings, by what the settings hold.
namespace SettingLimits {
inline constexpr std::int64_t kPath = 4095;    // PATH_MAX less the NUL
inline constexpr std::int64_t kAddress = 256;  // a mail address
inline constexpr std::int64_t kName = 256;     // a client id or secret, a tenant
inline constexpr std::int64_t kUrl = 2048;
inline constexpr std::int64_t kScope = 1024;
inline constexpr std::int64_t kCount = 100000;  // a count of failures, hours, minutes
}  // namespace SettingLimits
