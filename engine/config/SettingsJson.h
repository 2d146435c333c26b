// SettingsJson: the settings beside VLQRIN.CFG as JSON, row by row of their tables (SettingInfo.h):
// a value by its kind, the rows of one group as an object, the text of a mailbox's key, and the
// shape every such document shares ({ "format": N, ... }).
//
// A key text (a server text, a user name) that is not UTF-8 is written as { "bytes": "<hex>" }, so
// that it finds the mailbox byte for byte. A reader that meets what its document cannot hold
// throws Damage, which the file's loader (Settings) turns into a corruption naming the file.
// Functions; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/config/SettingInfo.h"
#include "engine/config/SettingValues.h"

namespace SettingsJson {

using Json = nlohmann::ordered_json;

// A document, or a part of it, that is not what its file holds.
struct Damage {
    std::string what;
};

inline constexpr std::string_view kFormatKey = "format";

// `bytes` as JSON; throws Damage when it is not JSON.
Json parse(const std::string& bytes);
// Throws Damage unless `document` is an object whose "format" is `format`, naming `kind` (for
// example "gateway settings").
void requireFormat(const Json& document, int format, std::string_view kind);

// The document as text: two spaces of indentation and a final line end; a text that is not UTF-8
// is replaced rather than lost with the whole file.
std::string text(const Json& document);

// A key text as JSON: the string, or { "bytes": "<hex>" } when it is not UTF-8; and back, throwing
// Damage naming `key` for anything else.
Json keyText(const std::string& bytes);
std::string keyTextOf(const Json& value, std::string_view key);

// A setting's value as JSON (a choice as its key), and back; throws Damage naming the setting
// (after `where`) for a value it cannot hold.
Json valueJson(const SettingInfo& info, const SettingValue& value);
SettingValue valueOf(const SettingInfo& info, const Json& json, std::string_view where);

// Writes into `object` the value of every row of `table` in `group` (every group when empty) that
// differs from its default; with `whole`, every row of the group.
template <class Row, std::size_t N, class Owner>
void writeRows(Json& object, const std::array<Row, N>& table, const Owner& values,
               std::string_view group = {}, bool whole = false) {
    const Owner defaults{};
    for (const Row& row : table) {
        if (!group.empty() && row.info.group != group) continue;
        const SettingValue value = row.access.get(values);
        if (whole || value != row.access.get(defaults))
            object[std::string(row.info.key)] = valueJson(row.info, value);
    }
}

// Reads the key `key` of an object into `values` when a row of `table` (in `group`, every group
// when empty) has it; false when none has.
template <class Row, std::size_t N, class Owner>
bool readRow(std::string_view key, const Json& json, const std::array<Row, N>& table, Owner& values,
             std::string_view where, std::string_view group = {}) {
    for (const Row& row : table) {
        if (row.info.key != key || (!group.empty() && row.info.group != group)) continue;
        row.access.set(values, valueOf(row.info, json, where));
        return true;
    }
    return false;
}

}  // namespace SettingsJson
