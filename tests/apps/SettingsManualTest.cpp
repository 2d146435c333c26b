// The manual of the configuration document describes every setting of the settings' tables where
// the document has it, with what it takes: a number's range, unit and default, a choice's keys, a
// text's limit. A setting added to a table fails here until the manual says how to use it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/config/GatewaySettings.h"
#include "engine/config/MailboxSettings.h"
#include "engine/config/SettingValues.h"

namespace {

// The page, with roff's escape for '-' undone.
std::string manualText() {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/doc/man/velquorin.toml.5");
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    return page;
}

// The text of the section `.SH <title>`, up to the next section.
std::string section(const std::string& page, const std::string& title) {
    const std::size_t start = page.find("\n.SH " + title + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The item (from `.TP` to the next `.TP`, `.PP` or the end) whose tag line names `key`.
std::string item(const std::string& text, std::string_view key) {
    std::size_t at = 0;
    while ((at = text.find("\n.TP\n", at)) != std::string::npos) {
        const std::size_t tag = at + 5;
        const std::size_t tagEnd = text.find('\n', tag);
        std::size_t end = std::min(text.find("\n.TP\n", tag), text.find("\n.PP\n", tag));
        const std::string line = text.substr(tag, tagEnd - tag);
        if (line.starts_with(".B") &&
            (" " + line + " ").find(" " + std::string(key) + " ") != std::string::npos)
            return text.substr(tag, end == std::string::npos ? std::string::npos : end - tag);
        at = tag;
    }
    return {};
}

// One line of roff as its words: a font macro's arguments (quoted ones keep their spaces)
// joined with a space (.B, .I) or without one (.BR, .RB, .IR, .RI: alternating fonts).
std::string words(const std::string& line) {
    if (!line.starts_with(".")) return line;
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(1, space == std::string::npos ? line.npos : space - 1);
    if (space == std::string::npos || macro.empty() || macro.size() > 2) return {};
    const bool alternating = macro.size() == 2;
    std::string out;
    bool quoted = false;
    bool first = true;
    for (std::size_t i = space + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && (quoted || i == space + 1 || line[i - 1] == ' ')) {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!alternating && !first && !out.ends_with(' ')) out += ' ';
        } else {
            out += c;
            first = false;
        }
    }
    return out;
}

// The item's words as a reader sees them, its lines joined by spaces.
std::string rendered(const std::string& item) {
    std::istringstream lines(item);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        const std::string said = words(line);
        if (!said.empty()) text += (text.empty() ? "" : " ") + said;
    }
    for (std::size_t at; (at = text.find("\\(dq")) != std::string::npos;) text.replace(at, 4, "\"");
    return text;
}

// What the item must say of the setting, beyond its key.
void expectDescribed(const std::string& text, const SettingInfo& info,
                     const SettingValue& initial) {
    SCOPED_TRACE(std::string(info.key));
    const std::string described = rendered(item(text, info.key));
    ASSERT_FALSE(described.empty()) << "no item for " << info.key;
    // Whatever the case: a sentence may begin with the words.
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    auto says = [&](const std::string& words) {
        EXPECT_NE(lower(described).find(lower(words)), std::string::npos)
            << "\"" << words << "\" is not in\n"
            << described;
    };
    switch (info.kind) {
        case SettingKind::Count:
            says(std::to_string(info.least) + " to " + std::to_string(info.most));
            says("default " + std::to_string(std::get<std::int64_t>(initial)));
            if (!info.unit.empty()) says(std::string(info.unit));
            if (!info.offText.empty()) says("0: " + std::string(info.offText));
            break;
        case SettingKind::Choice:
            for (const SettingChoice& choice : info.choices) says(std::string(choice.key));
            says("\"" +
                 std::string(SettingValues::choiceKey(info, std::get<std::int64_t>(initial))) +
                 "\" (the default)");
            break;
        case SettingKind::Flag:
            says((std::get<bool>(initial) ? "true" : "false") + std::string(" (the default)"));
            break;
        case SettingKind::Text:
        case SettingKind::Path:
            says("at most " + std::to_string(info.most) + " bytes");
            break;
    }
}

TEST(SettingsManual, EverySettingOfTheGatewayIsDescribedInItsTable) {
    const std::string page = manualText();
    const GatewaySettings defaults;
    for (const auto& row : kGatewaySettings) {
        const std::string text = section(page, "[" + std::string(row.info.group) + "]");
        ASSERT_FALSE(text.empty()) << "no section [" << row.info.group << "]";
        expectDescribed(text, row.info, row.access.get(defaults));
    }
}

TEST(SettingsManual, EverySettingOfAMailboxIsDescribedUnderTheMailboxes) {
    const std::string text = section(manualText(), "[[mailboxes]]");
    ASSERT_FALSE(text.empty());
    const MailboxSettings defaults;
    for (const auto& row : kMailboxSettings)
        expectDescribed(text, row.info, row.access.get(defaults));
}

}  // namespace
