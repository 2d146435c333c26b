#include "engine/config/SettingsJson.h"

#include <algorithm>
#include <cerrno>

#include "engine/files/AtomicFile.h"
#include "engine/text/Utf8Text.h"

namespace {

constexpr std::string_view kBytesKey = "bytes";
constexpr mode_t kOwnerOnly = 0600;
// Far beyond 128 mailboxes with every field full; a bigger file is not ours.
constexpr std::size_t kLargestFile = 4 << 20;

}  // namespace

SettingsJson::Json SettingsJson::keyText(const std::string& bytes) {
    if (Utf8Text::isValid(bytes)) return bytes;
    return Json{{kBytesKey, Utf8Text::hex(bytes)}};
}

std::string SettingsJson::keyTextOf(const Json& value, std::string_view key) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.size() == 1 && value.contains(kBytesKey) &&
        value[kBytesKey].is_string()) {
        const std::string hex = value[kBytesKey].get<std::string>();
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        std::string bytes;
        bool ok = hex.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
            int hi = nibble(hex[i]);
            int lo = nibble(hex[i + 1]);
            ok = hi >= 0 && lo >= 0;
            bytes += static_cast<char>(hi * 16 + lo);
        }
        if (ok) return bytes;
    }
    throw Damage{"\"" + std::string(key) + "\" must be a string"};
}

SettingsJson::Json SettingsJson::parseDocument(const std::string& bytes, int format,
                                               std::string_view kind,
                                               std::initializer_list<std::string_view> otherKeys) {
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& error) {
        throw Damage{std::string("not valid JSON (") + error.what() + ")"};
    }
    if (!document.is_object() || !document.contains(kFormatKey) ||
        !document[kFormatKey].is_number_integer() || !document.contains(kMailboxesKey) ||
        !document[kMailboxesKey].is_array()) {
        throw Damage{"not a " + std::string(kind) +
                     " document (it needs \"format\" and \"mailboxes\")"};
    }
    if (document[kFormatKey].get<long long>() != format) {
        throw Damage{"format " + document[kFormatKey].dump() +
                     " is not one this program reads (a newer version wrote it?)"};
    }
    for (const auto& [key, value] : document.items()) {
        const bool known = key == kFormatKey || key == kMailboxesKey ||
                           std::find(otherKeys.begin(), otherKeys.end(), key) != otherKeys.end();
        if (!known) throw Damage{"unknown key \"" + key + "\""};
    }
    return document;
}

std::string SettingsJson::text(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Status SettingsJson::readBytes(const WorkFolder& folder, const std::string& path,
                               std::string& bytes, bool& found) {
    found = false;
    Status read = AtomicFile::read(folder.fileSystem(), path, kLargestFile, bytes);
    if (!read.ok()) return read.errorNumber() == ENOENT ? Status() : read;
    found = true;
    return {};
}

Status SettingsJson::replace(const WorkFolder& folder, const std::string& path,
                             const std::string& tempPath, const std::string& document) {
    FileSystem& files = folder.fileSystem();
    if (document.empty()) {
        Status removed = files.unlink(path);
        return removed.errorNumber() == ENOENT ? Status() : removed;
    }
    return AtomicFile::replace(files, path, tempPath, document, kOwnerOnly);
}
