/*
 * Converts TLS trust settings to and from the JSON text of the work folder's TLS file.
 * readDocument lets SettingsJson::parseDocument check the format and the top-level keys, with
 * ca_file allowed beside them. It then checks every mailbox entry itself and throws Damage whose
 * text starts with the entry's position. writeDocument builds the same shape back. loadTrust and
 * saveTrust hand these to SettingsJson's load and replace, with the names of the file and its
 * temporary file.
 */
#include "engine/config/TrustFile.h"

#include <string>

#include "engine/config/MailboxField.h"
#include "engine/config/SettingsJson.h"
#include "engine/config/TrustField.h"

namespace {

using SettingsJson::Damage;
using SettingsJson::Json;

constexpr int kFormat = 1;

std::string key(MailboxField field) {
    return std::string(fieldInfo(field).tomlKey);
}
std::string caFileKey() {
    return std::string(fieldInfo(TrustField::CaFile).tomlKey);
}

// `where` is empty for the top-level default. In entry 3, a number gives 'mailbox entry 3:
// "ca_file" must be a string'.
std::string caFileOf(const Json& value, const std::string& where) {
    if (!value.is_string()) throw Damage{where + "\"" + caFileKey() + "\" must be a string"};
    std::string text = value.get<std::string>();
    if (text.size() > TrustLimits::kPath) {
        throw Damage{where + "\"" + caFileKey() + "\" is longer than " +
                     std::to_string(TrustLimits::kPath) + " bytes"};
    }
    return text;
}

TrustSettings readDocument(const std::string& bytes) {
    const Json document = SettingsJson::parseDocument(bytes, kFormat, "TLS settings",
                                                      {fieldInfo(TrustField::CaFile).tomlKey});
    TrustSettings trust;
    if (document.contains(caFileKey())) trust.defaultCaFile = caFileOf(document[caFileKey()], "");
    const Json& entries = document[SettingsJson::kMailboxesKey];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string where = "mailbox entry " + std::to_string(i + 1) + ": ";
        const Json& entry = entries[i];
        if (!entry.is_object()) throw Damage{where + "not an object"};
        // Any key other than server, mailbox and ca_file is damage, and this is checked before the
        // required keys.
        for (const auto& item : entry.items()) {
            if (item.key() != key(MailboxField::Server) &&
                item.key() != key(MailboxField::Mailbox) && item.key() != caFileKey()) {
                throw Damage{where + "unknown key \"" + item.key() + "\""};
            }
        }
        if (!entry.contains(key(MailboxField::Server)) ||
            !entry.contains(key(MailboxField::Mailbox)) || !entry.contains(caFileKey())) {
            throw Damage{where + "it needs the server, the mailbox and the CA file"};
        }
        const std::string server =
            SettingsJson::keyTextOf(entry[key(MailboxField::Server)], key(MailboxField::Server));
        const std::string mailbox =
            SettingsJson::keyTextOf(entry[key(MailboxField::Mailbox)], key(MailboxField::Mailbox));
        const std::string caFile = caFileOf(entry[caFileKey()], where);
        // An empty CA file would set nothing. Refusing it here lets the next check take any own CA
        // file already found as an earlier entry for the same key.
        if (caFile.empty()) throw Damage{where + "the CA file is empty"};
        if (!trust.ownCaFile(server, mailbox).empty()) {
            throw Damage{where + "\"" + mailbox + "\" on \"" + server + "\" is listed twice"};
        }
        trust.setOwnCaFile(server, mailbox, caFile);
    }
    return trust;
}

std::string writeDocument(const TrustSettings& trust) {
    Json entries = Json::array();
    // Entries are written in the order they were set. The default is left out when empty, which
    // readDocument reads back as no default.
    for (const MailboxCaFile& entry : trust.mailboxes()) {
        Json object = Json::object();
        object[key(MailboxField::Server)] = SettingsJson::keyText(entry.server);
        object[key(MailboxField::Mailbox)] = SettingsJson::keyText(entry.mailbox);
        object[caFileKey()] = entry.caFile;
        entries.push_back(std::move(object));
    }
    Json document = Json::object();
    document[std::string(SettingsJson::kFormatKey)] = kFormat;
    if (!trust.defaultCaFile.empty()) document[caFileKey()] = trust.defaultCaFile;
    document[std::string(SettingsJson::kMailboxesKey)] = std::move(entries);
    return SettingsJson::text(document);
}

}  // namespace

Status loadTrust(const WorkFolder& folder, TrustSettings& trust) {
    // Cleared first and assigned only when readDocument returns, so a document that throws partway
    // through leaves empty settings, never part of the file.
    trust = {};
    return SettingsJson::load(folder, folder.trustFile(), "TLS settings",
                              [&](const std::string& bytes) { trust = readDocument(bytes); });
}

Status saveTrust(const WorkFolder& folder, const TrustSettings& trust) {
    // Empty settings pass an empty text, which removes the file, and writeDocument is not run.
    return SettingsJson::replace(folder, folder.trustFile(), folder.trustTempFile(),
                                 trust.empty() ? std::string() : writeDocument(trust));
}
