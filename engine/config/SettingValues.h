// SettingValues: the rules every setting of a settings table follows, by its kind (SettingInfo.h):
// whether a value can be kept, what is expected instead, and the value as the dialog's cells and
// the documents write it. One place, so that the TOML reader, the JSON files and the dialog accept
// exactly the same values. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/config/SettingInfo.h"

namespace SettingValues {

// What is wrong with `value` for the setting, in words without its name ("must be a whole number
// from 0 to 100000"); empty when it can be kept. A value of another kind is wrong too. fault
// applies the setting's own rule (SettingInfo::fault) as well, shapeFault only what the kind and
// the limits ask.
std::string fault(const SettingInfo& info, const SettingValue& value);
std::string shapeFault(const SettingInfo& info, const SettingValue& value);

// What the setting takes, in words: "a whole number from 0 to 100000", "true or false", "one of:
// password, oauth2-google", "a text of at most 256 bytes".
std::string expected(const SettingInfo& info);

// A choice's key and label by its position, and the position of a key or of a label; nothing for a
// text that names no choice.
std::string_view choiceKey(const SettingInfo& info, std::int64_t index);
std::string_view choiceLabel(const SettingInfo& info, std::int64_t index);
std::optional<std::int64_t> choiceOfKey(const SettingInfo& info, std::string_view key);
std::optional<std::int64_t> choiceOfLabel(const SettingInfo& info, std::string_view label);

// The value as a cell of the dialog's lists: a flag as "Yes" or "No", a count in decimal, a choice
// as its label, a text as it stands; and back, a cell that is not a value of the kind giving
// `fallback` (so a cell typed by hand never becomes a value the setting cannot hold).
std::string cell(const SettingInfo& info, const SettingValue& value);
SettingValue fromCell(const SettingInfo& info, std::string_view cell, const SettingValue& fallback);

}  // namespace SettingValues
