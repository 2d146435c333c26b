/*
 * Converts settings between their values and nlohmann ordered JSON, and reports any mismatch as a
 * Damage that carries a readable reason. parse and requireFormat check a whole document before its
 * rows are read, and text writes one back. keyText and keyTextOf carry key texts that may not be
 * UTF-8 as hex inside a one-member object. valueJson and valueOf map a setting's value by its
 * kind, and a choice travels as its key rather than as its index.
 */
#include "engine/config/SettingsJson.h"

#include <optional>

#include "engine/text/Utf8Text.h"

namespace {

// The only member of the object keyText writes for non-UTF-8 text; keyTextOf accepts an object
// only when this is its single member.
constexpr std::string_view kBytesKey = "bytes";

}  // namespace

SettingsJson::Json SettingsJson::parse(const std::string& bytes) {
    try {
        // Only nlohmann's parse errors become Damage, and the library's message is kept inside the
        // reason.
        return Json::parse(bytes);
    } catch (const Json::parse_error& error) {
        throw Damage{std::string("not valid JSON (") + error.what() + ")"};
    }
}

void SettingsJson::requireFormat(const Json& document, int format, std::string_view kind) {
    // Checked before the value is read: indexing a const object by a missing key is not allowed,
    // and a float such as 1.0 is not an integer, so it fails here.
    if (!document.is_object() || !document.contains(kFormatKey) ||
        !document[kFormatKey].is_number_integer()) {
        throw Damage{"not a " + std::string(kind) + " document (it needs \"format\")"};
    }
    // A readable integer of another value, such as 2 when format is 1, gets its own reason; dump()
    // prints the number that was found.
    if (document[kFormatKey].get<long long>() != format) {
        throw Damage{"format " + document[kFormatKey].dump() +
                     " is not one this program reads (a newer version wrote it?)"};
    }
}

std::string SettingsJson::text(const Json& document) {
    // error_handler_t::replace turns invalid UTF-8 inside strings into U+FFFD instead of throwing;
    // ensure_ascii false keeps other UTF-8 as it is.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

SettingsJson::Json SettingsJson::keyText(const std::string& bytes) {
    // Valid UTF-8 stays a plain string; any other text becomes hex, so its exact bytes survive a
    // round trip through the file.
    if (Utf8Text::isValid(bytes)) return bytes;
    return Json{{kBytesKey, Utf8Text::hex(bytes)}};
}

std::string SettingsJson::keyTextOf(const Json& value, std::string_view key) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.size() == 1 && value.contains(kBytesKey) &&
        value[kBytesKey].is_string()) {
        const std::string hex = value[kBytesKey].get<std::string>();
        // Lowercase only: an uppercase digit such as 'A' gives -1, and the whole object is
        // rejected.
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        std::string bytes;
        // An odd length fails at once, which also keeps hex[i + 1] inside the string; for "4142"
        // the pairs give 4*16+1 = 65 and then 66.
        bool ok = hex.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
            int hi = nibble(hex[i]);
            int lo = nibble(hex[i + 1]);
            ok = hi >= 0 && lo >= 0;
            // A byte is appended even for a bad pair, but ok is then false, the loop stops, and
            // the partial bytes are dropped.
            bytes += static_cast<char>(hi * 16 + lo);
        }
        if (ok) return bytes;
    }
    // A number, an array, an object with other members, or bad hex all end here with the same
    // message naming key.
    throw Damage{"\"" + std::string(key) + "\" must be a string"};
}

SettingsJson::Json SettingsJson::valueJson(const SettingInfo& info, const SettingValue& value) {
    // The choice is made on the type the variant holds; a Choice holds an int64 index, which is
    // written as its key, while a Count stays a number.
    if (const bool* flag = std::get_if<bool>(&value)) return *flag;
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
        if (info.kind == SettingKind::Choice)
            return std::string(SettingValues::choiceKey(info, *number));
        return *number;
    }
    return std::get<std::string>(value);
}

SettingValue SettingsJson::valueOf(const SettingInfo& info, const Json& json,
                                   std::string_view where) {
    std::optional<SettingValue> value;
    // Each kind accepts one JSON type; a mismatch, such as 3 for a Flag or an unknown key for a
    // Choice, leaves value empty.
    switch (info.kind) {
        case SettingKind::Flag:
            if (json.is_boolean()) value = json.get<bool>();
            break;
        case SettingKind::Count:
            if (json.is_number_integer()) value = json.get<std::int64_t>();
            break;
        case SettingKind::Choice:
            if (json.is_string()) {
                if (auto index = SettingValues::choiceOfKey(info, json.get<std::string>()))
                    value = *index;
            }
            break;
        case SettingKind::Text:
        case SettingKind::Path:
            if (json.is_string()) value = json.get<std::string>();
            break;
    }
    // The shape only: a CA file that has gone since it was set is the TLS check's to report, not
    // a damaged settings file.
    std::string fault = value ? SettingValues::shapeFault(info, *value)
                              : "must be " + SettingValues::expected(info);
    // The fault for a missing value always starts with "must be ", so it is never empty, and
    // *value below is reached only when a value was read.
    if (!fault.empty())
        throw Damage{std::string(where) + "\"" + std::string(info.key) + "\" " + fault};
    return *value;
}
