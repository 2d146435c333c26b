/*
 * Each setting kind has its own checks and conversions here. shapeFault first checks which
 * alternative of the SettingValue is held, then the kind's limits. fault runs the row's own rule
 * only after that passes, and only on a non-empty text. expected gives the wording that the fault
 * messages end with. The choice lookups scan the row's choices in table order. cell and fromCell
 * turn values into the dialog's text and back, and fall back to a given value instead of failing.
 */
#include "engine/config/SettingValues.h"

#include <algorithm>
#include <charconv>

#include "engine/text/Utf8Text.h"

namespace {

// cell writes these spellings and fromCell accepts only these two, case and all, so a cell read
// back gives the same flag.
constexpr std::string_view kYes = "Yes";
constexpr std::string_view kNo = "No";

// Only single bytes below 0x20 and DEL count, so the lead and continuation bytes of multibyte
// UTF-8, all 0x80 or above, pass.
bool isControl(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Keys are joined with ", " in table order, giving for example "password, oauth2-google".
std::string choiceKeys(const SettingInfo& info) {
    std::string keys;
    for (const SettingChoice& choice : info.choices)
        keys += (keys.empty() ? "" : ", ") + std::string(choice.key);
    return keys;
}

// The length is checked first and counted in bytes, so a 300-byte text under a limit of 256
// reports "too long: 300 bytes, at most 256" whatever its encoding.
std::string textFault(const SettingInfo& info, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(info.most))
        return "too long: " + std::to_string(text.size()) + " bytes, at most " +
               std::to_string(info.most);
    if (!Utf8Text::isValid(text)) return "must be UTF-8 text";
    if (std::any_of(text.begin(), text.end(), isControl))
        return "must not contain control characters (line breaks, tabs, NUL)";
    return {};
}

}  // namespace

namespace SettingValues {

// A count with least 0, most 100000 and offText "off" gives "a whole number from 0 to 100000 (0:
// off)". Text and Path leave the switch for the shared line below.
std::string expected(const SettingInfo& info) {
    switch (info.kind) {
        case SettingKind::Flag:
            return "true or false";
        case SettingKind::Count:
            return "a whole number from " + std::to_string(info.least) + " to " +
                   std::to_string(info.most) +
                   (info.offText.empty() ? "" : " (0: " + std::string(info.offText) + ")");
        case SettingKind::Choice:
            return "one of: " + choiceKeys(info);
        case SettingKind::Text:
        case SettingKind::Path:
            break;
    }
    return "a text of at most " + std::to_string(info.most) + " bytes";
}

// Only Text and Path accept a string in shapeFault, so the row's own rule can only run for those
// kinds. An empty text skips that rule.
std::string fault(const SettingInfo& info, const SettingValue& value) {
    std::string found = shapeFault(info, value);
    const std::string* text = std::get_if<std::string>(&value);
    if (found.empty() && info.fault && text && !text->empty()) found = info.fault(*text);
    return found;
}

std::string shapeFault(const SettingInfo& info, const SettingValue& value) {
    switch (info.kind) {
        case SettingKind::Flag:
            return std::holds_alternative<bool>(value) ? std::string() : "must be true or false";
        case SettingKind::Count: {
            const std::int64_t* number = std::get_if<std::int64_t>(&value);
            // A value of another alternative gets the same message as one out of range.
            if (number && *number >= info.least && *number <= info.most) return {};
            return "must be " + expected(info);
        }
        case SettingKind::Choice: {
            const std::int64_t* index = std::get_if<std::int64_t>(&value);
            // The position must satisfy 0 <= index < size, so with three choices only 0, 1 and 2
            // pass.
            if (index && *index >= 0 && static_cast<std::size_t>(*index) < info.choices.size())
                return {};
            return "must be " + expected(info);
        }
        case SettingKind::Text:
        case SettingKind::Path:
            break;
    }
    const std::string* text = std::get_if<std::string>(&value);
    return text ? textFault(info, *text) : "must be a string";
}

// A position outside the list, such as -1 or the list's size, gives an empty view.
std::string_view choiceKey(const SettingInfo& info, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= info.choices.size()) return {};
    return info.choices[static_cast<std::size_t>(index)].key;
}

std::string_view choiceLabel(const SettingInfo& info, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= info.choices.size()) return {};
    return info.choices[static_cast<std::size_t>(index)].label;
}

// Keys are compared exactly, and the first match wins.
std::optional<std::int64_t> choiceOfKey(const SettingInfo& info, std::string_view key) {
    for (std::size_t i = 0; i < info.choices.size(); ++i) {
        if (info.choices[i].key == key) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

std::optional<std::int64_t> choiceOfLabel(const SettingInfo& info, std::string_view label) {
    for (std::size_t i = 0; i < info.choices.size(); ++i) {
        if (info.choices[i].label == label) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

// The alternative held picks the form; an int64 becomes a label only for a Choice. An out-of-range
// position gives an empty cell.
std::string cell(const SettingInfo& info, const SettingValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return std::string(*flag ? kYes : kNo);
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
        if (info.kind == SettingKind::Choice) return std::string(choiceLabel(info, *number));
        return std::to_string(*number);
    }
    return std::get<std::string>(value);
}

SettingValue fromCell(const SettingInfo& info, std::string_view cell,
                      const SettingValue& fallback) {
    switch (info.kind) {
        case SettingKind::Flag:
            if (cell == kYes || cell == kNo) return cell == kYes;
            return fallback;
        case SettingKind::Count: {
            std::int64_t number = 0;
            // The whole cell must parse, so "12a", " 12" and a number beyond int64 all give the
            // fallback. The range is not checked here, so "5000000" comes back as a number that
            // fault must still reject.
            const auto [end, error] =
                std::from_chars(cell.data(), cell.data() + cell.size(), number);
            if (error == std::errc() && end == cell.data() + cell.size() && !cell.empty())
                return number;
            return fallback;
        }
        case SettingKind::Choice:
            // A choice cell is matched by its label, not its key.
            if (std::optional<std::int64_t> index = choiceOfLabel(info, cell)) return *index;
            return fallback;
        case SettingKind::Text:
        case SettingKind::Path:
            break;
    }
    // A text or path is taken as typed, without any check.
    return std::string(cell);
}

}  // namespace SettingValues
