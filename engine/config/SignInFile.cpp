#include "engine/config/SignInFile.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/config/MailboxField.h"
#include "engine/config/SignInField.h"
#include "engine/files/AtomicFile.h"
#include "engine/text/Utf8Text.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFormat = 1;
constexpr std::string_view kFormatKey = "format";
constexpr std::string_view kMailboxesKey = "mailboxes";
constexpr std::string_view kBytesKey = "bytes";
constexpr mode_t kOwnerOnly = 0600;
// Far beyond 128 mailboxes with every field full; a bigger file is not ours.
constexpr std::size_t kLargestFile = 4 << 20;

std::string_view serverKey() {
    return fieldInfo(MailboxField::Server).tomlKey;
}
std::string_view mailboxKey() {
    return fieldInfo(MailboxField::Mailbox).tomlKey;
}

Json keyText(const std::string& bytes) {
    if (Utf8Text::isValid(bytes)) return bytes;
    return Json{{kBytesKey, Utf8Text::hex(bytes)}};
}

// Thrown by the reader for a document that is not ours; turned into a corruption.
struct Damage {
    std::string what;
};

std::string keyTextOf(const Json& value, std::string_view key) {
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

MailboxSignIn readEntry(const Json& entry, std::size_t index) {
    const std::string where = "mailbox entry " + std::to_string(index + 1) + ": ";
    if (!entry.is_object()) throw Damage{where + "not an object"};
    MailboxSignIn read;
    bool sawMethod = false;
    for (const auto& item : entry.items()) {
        // Named copies: a lambda below needs them, and structured bindings cannot be captured
        // by every compiler the project builds with.
        const std::string& key = item.key();
        const Json& value = item.value();
        if (key == serverKey()) {
            read.server = keyTextOf(value, key);
            continue;
        }
        if (key == mailboxKey()) {
            read.mailbox = keyTextOf(value, key);
            continue;
        }
        bool known = false;
        visitSignInFields(read.settings, [&](SignInField field, auto& member) {
            const FieldInfo<SignInField>& info = fieldInfo(field);
            if (info.tomlKey != key) return;
            known = true;
            if (!value.is_string()) throw Damage{where + "\"" + key + "\" must be a string"};
            const std::string text = value.get<std::string>();
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, SignInMethod>) {
                std::optional<SignInMethod> method = signInMethodFromKey(text);
                if (!method) throw Damage{where + "unknown sign-in method \"" + text + "\""};
                member = *method;
                sawMethod = true;
            } else {
                if (text.size() > info.storedLimit)
                    throw Damage{where + "\"" + key + "\" is longer than " +
                                 std::to_string(info.storedLimit) + " bytes"};
                member = text;
            }
        });
        if (!known) throw Damage{where + "unknown key \"" + key + "\""};
    }
    if (!entry.contains(serverKey()) || !entry.contains(mailboxKey()))
        throw Damage{where + "the server or the mailbox that finds it is missing"};
    if (!sawMethod || read.settings.method == SignInMethod::Password)
        throw Damage{where + "no OAuth2 sign-in method"};
    return read;
}

SignInList readDocument(const std::string& bytes) {
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& error) {
        throw Damage{std::string("not valid JSON (") + error.what() + ")"};
    }
    if (!document.is_object() || !document.contains(kFormatKey) ||
        !document[kFormatKey].is_number_integer() || !document.contains(kMailboxesKey) ||
        !document[kMailboxesKey].is_array()) {
        throw Damage{"not a sign-in settings document (it needs \"format\" and \"mailboxes\")"};
    }
    if (document[kFormatKey].get<long long>() != kFormat) {
        throw Damage{"format " + document[kFormatKey].dump() +
                     " is not one this program reads (a newer version wrote it?)"};
    }
    for (const auto& [key, value] : document.items()) {
        if (key != kFormatKey && key != kMailboxesKey) throw Damage{"unknown key \"" + key + "\""};
    }
    SignInList list;
    const Json& entries = document[kMailboxesKey];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MailboxSignIn entry = readEntry(entries[i], i);
        if (list.find(entry.server, entry.mailbox).method != SignInMethod::Password) {
            throw Damage{"mailbox entry " + std::to_string(i + 1) + ": \"" + entry.mailbox +
                         "\" on \"" + entry.server + "\" is listed twice"};
        }
        list.set(entry.server, entry.mailbox, entry.settings);
    }
    return list;
}

std::string writeDocument(const SignInList& list) {
    Json entries = Json::array();
    for (const MailboxSignIn& entry : list.entries()) {
        Json object = Json::object();
        object[std::string(serverKey())] = keyText(entry.server);
        object[std::string(mailboxKey())] = keyText(entry.mailbox);
        visitSignInFields(entry.settings, [&](SignInField field, const auto& member) {
            const std::string key(fieldInfo(field).tomlKey);
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, SignInMethod>) {
                object[key] = signInMethodKey(member);
            } else if (!member.empty()) {
                object[key] = member;
            }
        });
        entries.push_back(std::move(object));
    }
    Json document = Json::object();
    document[std::string(kFormatKey)] = kFormat;
    document[std::string(kMailboxesKey)] = std::move(entries);
    // Texts from the dialog and the TOML document are UTF-8; anything else is replaced rather
    // than lost with the whole file.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

Status loadSignIns(const WorkFolder& folder, SignInList& list) {
    list = {};
    std::string bytes;
    Status read = AtomicFile::read(folder.fileSystem(), folder.signInFile(), kLargestFile, bytes);
    if (!read.ok()) return read.errorNumber() == ENOENT ? Status() : read;
    try {
        list = readDocument(bytes);
    } catch (const Damage& damage) {
        return Status::corruption(folder.signInFile(), "damaged sign-in settings: " + damage.what);
    }
    return {};
}

Status saveSignIns(const WorkFolder& folder, const SignInList& list) {
    FileSystem& files = folder.fileSystem();
    if (list.empty()) {
        Status removed = files.unlink(folder.signInFile());
        return removed.errorNumber() == ENOENT ? Status() : removed;
    }
    return AtomicFile::replace(files, folder.signInFile(), folder.signInTempFile(),
                               writeDocument(list), kOwnerOnly);
}
