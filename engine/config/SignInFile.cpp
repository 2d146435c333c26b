/*
 * Reads and writes the sign-in settings file, a JSON document that lists, for each server and
 * mailbox, that mailbox's OAuth2 sign-in fields. loadSignIns clears the list and hands the file's
 * bytes to readDocument, which checks the format and reads each entry with readEntry; any Damage
 * thrown there reaches SettingsJson::load through the lambda. saveSignIns passes the text from
 * writeDocument to SettingsJson::replace. Server and mailbox go through keyText, so texts that are
 * not UTF-8 keep their bytes, while sign-in fields are plain strings, and an empty one is not
 * written.
 */
#include "engine/config/SignInFile.h"

#include <string>

#include "engine/config/MailboxField.h"
#include "engine/config/SettingsJson.h"
#include "engine/config/SignInField.h"

namespace {

using SettingsJson::Damage;
using SettingsJson::Json;
using SettingsJson::keyText;
using SettingsJson::keyTextOf;

using SettingsJson::kFormatKey;
using SettingsJson::kMailboxesKey;

// Written into every document, and passed to parseDocument as the only format readDocument
// accepts.
constexpr int kFormat = 1;

// Server and mailbox use the same keys as their TOML fields in MailboxField's table.
std::string_view serverKey() {
    return fieldInfo(MailboxField::Server).tomlKey;
}
std::string_view mailboxKey() {
    return fieldInfo(MailboxField::Mailbox).tomlKey;
}

MailboxSignIn readEntry(const Json& entry, std::size_t index) {
    // Entries are counted from 1 in messages, so the first one is "mailbox entry 1: ".
    const std::string where = "mailbox entry " + std::to_string(index + 1) + ": ";
    if (!entry.is_object()) throw Damage{where + "not an object"};
    MailboxSignIn read;
    bool sawMethod = false;
    for (const auto& item : entry.items()) {
        // Named copies: a lambda below needs them, and structured bindings cannot be captured
        // by every compiler the project builds with.
        const std::string& key = item.key();
        const Json& value = item.value();
        // Server and mailbox accept a string or the {"bytes": hex} object that keyText writes.
        if (key == serverKey()) {
            read.server = keyTextOf(value, key);
            continue;
        }
        if (key == mailboxKey()) {
            read.mailbox = keyTextOf(value, key);
            continue;
        }
        bool known = false;
        // Each field's table key is compared with key; a field whose key matches sets known and
        // reads the value into its member.
        visitSignInFields(read.settings, [&](SignInField field, auto& member) {
            const FieldInfo<SignInField>& info = fieldInfo(field);
            if (info.tomlKey != key) return;
            known = true;
            // Every sign-in field, the method included, must be a plain string here; the hex
            // object is not accepted.
            if (!value.is_string()) throw Damage{where + "\"" + key + "\" must be a string"};
            const std::string text = value.get<std::string>();
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, SignInMethod>) {
                std::optional<SignInMethod> method = signInMethodFromKey(text);
                if (!method) throw Damage{where + "unknown sign-in method \"" + text + "\""};
                member = *method;
                sawMethod = true;
            } else {
                // A text over its field's limit is refused rather than cut; the method is checked
                // against the method keys instead.
                if (text.size() > info.storedLimit)
                    throw Damage{where + "\"" + key + "\" is longer than " +
                                 std::to_string(info.storedLimit) + " bytes"};
                member = text;
            }
        });
        // A key that is neither server, mailbox nor any sign-in field counts as damage, so a
        // misspelt key is not dropped unnoticed.
        if (!known) throw Damage{where + "unknown key \"" + key + "\""};
    }
    // Both keys must be present, though either may hold an empty text.
    if (!entry.contains(serverKey()) || !entry.contains(mailboxKey()))
        throw Damage{where + "the server or the mailbox that finds it is missing"};
    // The file holds only OAuth2 sign-ins: an entry without the method key, or one naming the
    // password method, is damage.
    if (!sawMethod || read.settings.method == SignInMethod::Password)
        throw Damage{where + "no OAuth2 sign-in method"};
    return read;
}

SignInList readDocument(const std::string& bytes) {
    const Json document = SettingsJson::parseDocument(bytes, kFormat, "sign-in settings");
    SignInList list;
    const Json& entries = document[kMailboxesKey];
    // Entries are read in order, and the first damaged one stops the whole read.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        MailboxSignIn entry = readEntry(entries[i], i);
        // readEntry refuses the password method, so no stored entry has it; find reporting any
        // other method means an earlier entry already set this pair.
        if (list.find(entry.server, entry.mailbox).method != SignInMethod::Password) {
            throw Damage{"mailbox entry " + std::to_string(i + 1) + ": \"" + entry.mailbox +
                         "\" on \"" + entry.server + "\" is listed twice"};
        }
        list.set(entry.server, entry.mailbox, entry.settings);
    }
    return list;
}

std::string writeDocument(const SignInList& list) {
    // Entries keep the order of list.entries(), and ordered_json keeps each object's keys in
    // insertion order, server and mailbox first.
    Json entries = Json::array();
    for (const MailboxSignIn& entry : list.entries()) {
        Json object = Json::object();
        object[std::string(serverKey())] = keyText(entry.server);
        object[std::string(mailboxKey())] = keyText(entry.mailbox);
        visitSignInFields(entry.settings, [&](SignInField field, const auto& member) {
            const std::string key(fieldInfo(field).tomlKey);
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, SignInMethod>) {
                // The method is always written, because readEntry requires it.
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
    return SettingsJson::text(document);
}

}  // namespace

Status loadSignIns(const WorkFolder& folder, SignInList& list) {
    // Cleared first, and replaced only when a whole document reads, so a damaged file leaves an
    // empty list rather than an earlier one.
    list = {};
    return SettingsJson::load(folder, folder.signInFile(), "sign-in settings",
                              [&](const std::string& bytes) { list = readDocument(bytes); });
}

Status saveSignIns(const WorkFolder& folder, const SignInList& list) {
    // An empty list is passed on as an empty text rather than as a document with no entries.
    return SettingsJson::replace(folder, folder.signInFile(), folder.signInTempFile(),
                                 list.empty() ? std::string() : writeDocument(list));
}
