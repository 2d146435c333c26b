/*
 * The settings live in three files: the configuration record, gateway.json and mailboxes.json.
 * Reading goes through readDocument. It caps the file size, treats a missing file as no settings,
 * and turns the Damage thrown by the parsers into a corruption status. loadSideFile falls back to
 * the files of an earlier version only when the new file is absent. Writing goes through
 * SaveSequence, which first writes every temporary file and then commits them in the order they
 * were added. save adds mailboxes.json, gateway.json and the record last, and the older files are
 * removed only after every commit has succeeded.
 */
#include "engine/config/Settings.h"

#include <cerrno>
#include <functional>

#include "engine/config/ConfigFile.h"
#include "engine/config/MailboxField.h"
#include "engine/config/SettingsJson.h"
#include "engine/files/AtomicFile.h"

namespace {

using SettingsJson::Damage;
using SettingsJson::Json;

// This number is written into both documents, and requireFormat asks for it on reading, the older
// files included.
constexpr int kFormat = 1;
// The owner can read and write; no one else has any access.
constexpr mode_t kOwnerOnly = 0600;
// Far beyond 128 mailboxes with every setting full; a bigger file is not ours.
constexpr std::size_t kLargestFile = 4 << 20;
constexpr std::string_view kMailboxesKey = "mailboxes";

std::string keyOf(MailboxField field) {
    return std::string(fieldInfo(field).tomlKey);
}

// The groups of a table, each once, in the order of their first rows.
template <class Row, std::size_t N>
std::vector<std::string_view> groupsOf(const std::array<Row, N>& table) {
    // Rows of connection, alerts, connection give [connection, alerts]; the linear find is enough
    // for tables of this size.
    std::vector<std::string_view> groups;
    for (const Row& row : table) {
        if (std::find(groups.begin(), groups.end(), row.info.group) == groups.end())
            groups.push_back(row.info.group);
    }
    return groups;
}

// ---- gateway.json

std::string gatewayDocument(const GatewaySettings& gateway) {
    // The first writeRows call decides whether the group appears: if it put nothing in the object,
    // the group is skipped. The second call, with true, then writes the rows into that same
    // object.
    Json document = Json::object();
    document[std::string(SettingsJson::kFormatKey)] = kFormat;
    for (std::string_view group : groupsOf(kGatewaySettings)) {
        Json object = Json::object();
        SettingsJson::writeRows(object, kGatewaySettings, gateway, group);
        if (object.empty()) continue;
        SettingsJson::writeRows(object, kGatewaySettings, gateway, group, true);
        document[std::string(group)] = std::move(object);
    }
    return SettingsJson::text(document);
}

// The keys of one group's object into `gateway`.
void readGatewayGroup(const Json& object, std::string_view group, GatewaySettings& gateway) {
    // This prefix leads every message about the group, for example alerts: unknown key "x".
    const std::string where = std::string(group) + ": ";
    if (!object.is_object()) throw Damage{where + "not an object"};
    // A key that readRow does not take is damage, not something to ignore.
    for (const auto& [key, value] : object.items()) {
        if (!SettingsJson::readRow(key, value, kGatewaySettings, gateway, where, group))
            throw Damage{where + "unknown key \"" + key + "\""};
    }
}

GatewaySettings readGatewayDocument(const std::string& bytes) {
    const Json document = SettingsJson::parse(bytes);
    SettingsJson::requireFormat(document, kFormat, "gateway settings");
    const std::vector<std::string_view> groups = groupsOf(kGatewaySettings);
    // Starting from a default struct means that absent groups and keys keep their defaults.
    GatewaySettings gateway;
    for (const auto& [key, value] : document.items()) {
        if (key == SettingsJson::kFormatKey) continue;
        if (std::find(groups.begin(), groups.end(), key) == groups.end())
            throw Damage{"unknown key \"" + key + "\""};
        readGatewayGroup(value, key, gateway);
    }
    return gateway;
}

// ---- mailboxes.json

std::string mailboxesDocument(const MailboxSettingsList& list) {
    Json entries = Json::array();
    for (const auto& [key, settings] : list.entries()) {
        Json object = Json::object();
        // The two key fields come first, then whatever rows writeRows adds.
        object[keyOf(MailboxField::Server)] = SettingsJson::keyText(key.server);
        object[keyOf(MailboxField::Mailbox)] = SettingsJson::keyText(key.mailbox);
        SettingsJson::writeRows(object, kMailboxSettings, settings);
        entries.push_back(std::move(object));
    }
    Json document = Json::object();
    document[std::string(SettingsJson::kFormatKey)] = kFormat;
    document[std::string(kMailboxesKey)] = std::move(entries);
    return SettingsJson::text(document);
}

// Each entry of the array `mailboxes` of `document` with its key, in order; `keep` merges it in.
void readMailboxEntries(
    const Json& document,
    const std::function<void(const MailboxKey&, const Json&, const std::string&)>& keep) {
    // A missing "mailboxes" key, or one that is not an array, makes the whole document damaged.
    if (!document.contains(kMailboxesKey) || !document[kMailboxesKey].is_array())
        throw Damage{"it needs the array \"mailboxes\""};
    const Json& entries = document[kMailboxesKey];
    std::vector<MailboxKey> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries are numbered from 1 in messages, for people.
        const std::string where = "mailbox entry " + std::to_string(i + 1) + ": ";
        const Json& entry = entries[i];
        if (!entry.is_object()) throw Damage{where + "not an object"};
        if (!entry.contains(keyOf(MailboxField::Server)) ||
            !entry.contains(keyOf(MailboxField::Mailbox)))
            throw Damage{where + "the server or the mailbox that finds it is missing"};
        MailboxKey key{SettingsJson::keyTextOf(entry[keyOf(MailboxField::Server)],
                                               keyOf(MailboxField::Server)),
                       SettingsJson::keyTextOf(entry[keyOf(MailboxField::Mailbox)],
                                               keyOf(MailboxField::Mailbox))};
        // A second entry for the same server and mailbox is damage, not a merge. The seen list
        // makes this check quadratic in the number of entries.
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            throw Damage{where + "\"" + key.mailbox + "\" on \"" + key.server +
                         "\" is listed twice"};
        seen.push_back(key);
        // Entries are handed over one at a time. If a later entry throws, earlier ones are already
        // in the caller's list, so callers must discard that list on damage, as loadSideFile does.
        keep(key, entry, where);
    }
}

// The settings of an entry's keys (but the two of its key) over `settings`.
void readMailboxSettings(const Json& entry, const std::string& where, MailboxSettings& settings) {
    for (const auto& [key, value] : entry.items()) {
        // The server and mailbox were already read into the key.
        if (key == keyOf(MailboxField::Server) || key == keyOf(MailboxField::Mailbox)) continue;
        if (!SettingsJson::readRow(key, value, kMailboxSettings, settings, where))
            throw Damage{where + "unknown key \"" + key + "\""};
    }
}

void readMailboxesInto(const Json& document, MailboxSettingsList& list) {
    readMailboxEntries(document,
                       [&](const MailboxKey& key, const Json& entry, const std::string& where) {
                           // The entry starts from what the list already holds for the key, so a
                           // later file, tls.json after signin.json, lays its keys over the
                           // earlier ones instead of replacing them.
                           MailboxSettings settings = list.find(key);
                           readMailboxSettings(entry, where, settings);
                           list.set(key, settings);
                       });
}

MailboxSettingsList readMailboxesDocument(const std::string& bytes) {
    const Json document = SettingsJson::parse(bytes);
    SettingsJson::requireFormat(document, kFormat, "mailbox settings");
    // At the top level only the format key and "mailboxes" are allowed.
    for (const auto& [key, value] : document.items()) {
        if (key != SettingsJson::kFormatKey && key != kMailboxesKey)
            throw Damage{"unknown key \"" + key + "\""};
    }
    MailboxSettingsList list;
    readMailboxesInto(document, list);
    return list;
}

// ---- reading files

// Reads `path` and hands its bytes to `parse`, which throws Damage for what is not its document.
// `found` says whether there was a file; ok without a call when there is none.
Status readDocument(const WorkFolder& folder, const std::string& path, std::string_view what,
                    const std::function<void(const std::string&)>& parse, bool& found) {
    // found is cleared first. A missing file (ENOENT) returns ok with found false. Any other read
    // failure returns that error, also with found false.
    found = false;
    std::string bytes;
    Status read = AtomicFile::read(folder.fileSystem(), path, kLargestFile, bytes);
    if (!read.ok()) return read.errorNumber() == ENOENT ? Status() : read;
    found = true;
    try {
        parse(bytes);
    } catch (const Damage& damage) {
        // The message names the path, the document and the parser's words.
        return Status::corruption(path, "damaged " + std::string(what) + ": " + damage.what);
    }
    return {};
}

// Any stat failure, not only a missing file, counts as absent. Links are followed.
bool exists(const WorkFolder& folder, const std::string& path) {
    FileSystem::FileInfo info;
    return folder.fileSystem().stat(path, FileSystem::Links::Follow, info).ok();
}

// The side settings of an earlier version: sign-in settings (signin.json), CA files (tls.json:
// the default and the mailboxes' own) and alert settings (ALERTS.JSN, the keys of [alerts] in one
// object), with the keys the tables have now.
Status loadOlderGateway(const WorkFolder& folder, GatewaySettings& gateway) {
    // From tls.json only the gateway's CA file is taken, and its other keys are not looked at
    // here. Both files are optional, so with neither the gateway keeps its values and the result
    // is ok.
    bool found = false;
    Status read = readDocument(
        folder, folder.olderTrustFile(), "TLS settings",
        [&](const std::string& bytes) {
            const Json document = SettingsJson::parse(bytes);
            SettingsJson::requireFormat(document, kFormat, "TLS settings");
            const SettingInfo& caFile = settingRow(GatewaySetting::CaFile).info;
            if (document.contains(caFile.key)) {
                settingRow(GatewaySetting::CaFile)
                    .access.set(gateway, SettingsJson::valueOf(caFile, document[caFile.key], ""));
            }
        },
        found);
    if (!read.ok()) return read;
    return readDocument(
        folder, folder.olderAlertsFile(), "alert settings",
        [&](const std::string& bytes) {
            // The whole document is read as the alerts group without a format check, so every
            // top-level key must be an alerts key.
            readGatewayGroup(SettingsJson::parse(bytes), "alerts", gateway);
        },
        found);
}

Status loadOlderMailboxes(const WorkFolder& folder, MailboxSettingsList& list) {
    bool found = false;
    // signin.json is read before tls.json, so for the same mailbox the TLS keys land on top. Each
    // file must hold the "mailboxes" array, or it counts as damaged.
    for (const auto& older : {std::pair{folder.olderSignInFile(), "sign-in settings"},
                              std::pair{folder.olderTrustFile(), "TLS settings"}}) {
        // Named copies: a lambda below needs them, and structured bindings cannot be captured
        // by every compiler the project builds with.
        const std::string& path = older.first;
        const std::string_view what = older.second;
        Status read = readDocument(
            folder, path, what,
            [&](const std::string& bytes) {
                const Json document = SettingsJson::parse(bytes);
                SettingsJson::requireFormat(document, kFormat, what);
                readMailboxesInto(document, list);
            },
            found);
        if (!read.ok()) return read;
    }
    return {};
}

// One side file into `out` through `parse`; without the file, the older files through `older`.
// `out` has the defaults unless all went well.
template <class Value, class Parse, class Older>
Status loadSideFile(const WorkFolder& folder, const std::string& path, std::string_view what,
                    Parse parse, Older older, Value& out) {
    // out is reset at once, so any failure leaves the defaults. Parsing goes into read, so a
    // half-read document never reaches out.
    out = {};
    bool found = false;
    Value read;
    Status status = readDocument(
        folder, path, what, [&](const std::string& bytes) { read = parse(bytes); }, found);
    // The older files are tried only when the new file is absent and nothing failed. A damaged new
    // file never falls back to them.
    if (!found && status.ok()) status = older(folder, read);
    if (status.ok()) out = std::move(read);
    return status;
}

bool hasOlderFiles(const WorkFolder& folder) {
    return exists(folder, folder.olderSignInFile()) || exists(folder, folder.olderTrustFile()) ||
           exists(folder, folder.olderAlertsFile());
}

// ---- writing files

// The files of one save, put in place in the order they were added.
class SaveSequence {
public:
    explicit SaveSequence(const WorkFolder& folder) : folder_(folder) {}

    // beforeRename runs just before this file's own rename; a failure there counts as a failed
    // rename.
    void add(std::string path, std::string bytes, std::function<Status()> beforeRename = {}) {
        files_.push_back({std::move(path), std::move(bytes), std::move(beforeRename)});
    }

    SettingsSave run() {
        SettingsSave report;
        FileSystem& files = folder_.fileSystem();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const Entry& entry = files_[i];
            // First phase: a failed write removes the temporaries written before it and reports
            // every file as not written.
            Status written = AtomicFile::writeTemporary(
                files, WorkFolder::temporaryFile(entry.path), entry.bytes, kOwnerOnly);
            if (!written.ok()) {
                for (std::size_t j = 0; j < i; ++j)
                    (void)files.unlink(WorkFolder::temporaryFile(files_[j].path));
                return failed(report, written, 0);
            }
        }
        // Second phase: files already committed stay, with no rollback. Say three files are added
        // and the second commit fails: the first is written, the second and third are not, and the
        // third's temporary is removed.
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const Entry& entry = files_[i];
            Status renamed = entry.beforeRename ? entry.beforeRename() : Status();
            if (renamed.ok())
                renamed =
                    AtomicFile::commit(files, WorkFolder::temporaryFile(entry.path), entry.path);
            if (!renamed.ok()) {
                for (std::size_t j = i + 1; j < files_.size(); ++j)
                    (void)files.unlink(WorkFolder::temporaryFile(files_[j].path));
                return failed(report, renamed, i);
            }
            report.written.push_back(entry.path);
        }
        return report;
    }

private:
    struct Entry {
        std::string path;
        std::string bytes;
        std::function<Status()> beforeRename;
    };

    // Every file from index from on, that one included, goes into notWritten.
    SettingsSave failed(SettingsSave& report, const Status& failure, std::size_t from) {
        report.failure = failure;
        for (std::size_t i = from; i < files_.size(); ++i)
            report.notWritten.push_back(files_[i].path);
        return report;
    }

    // The WorkFolder is held by reference and must outlive the sequence.
    const WorkFolder& folder_;
    std::vector<Entry> files_;
};

void addSideFiles(SaveSequence& sequence, const WorkFolder& folder, const GatewaySettings& gateway,
                  const MailboxSettingsList& mailboxes) {
    // mailboxes.json goes first, so the files that name mailboxes are put in place after their
    // settings.
    sequence.add(folder.mailboxSettingsFile(), mailboxesDocument(mailboxes));
    sequence.add(folder.gatewaySettingsFile(), gatewayDocument(gateway));
}

// The files of an earlier version go once their settings are in the new ones; one that stays
// would be ignored, as the new files are there.
void removeOlderFiles(const WorkFolder& folder) {
    // Unlink results are ignored, since any of these files may already be missing.
    for (const std::string& path :
         {folder.olderSignInFile(), folder.olderTrustFile(), folder.olderAlertsFile()}) {
        (void)folder.fileSystem().unlink(path);
    }
}

std::string fileName(const std::string& path) {
    // rfind gives npos for a path without '/', and npos + 1 wraps to 0, so the whole path is kept.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// The result reads like "<failure>; written: none; not written: <name>, <name>", and is empty when
// ok.
std::string SettingsSave::text() const {
    if (ok()) return {};
    auto names = [](const std::vector<std::string>& paths) {
        std::string text;
        for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + fileName(path);
        return text.empty() ? std::string("none") : text;
    };
    return failure.toString() + "; written: " + names(written) +
           "; not written: " + names(notWritten);
}

std::string caFileFor(const GatewaySettings& gateway, const MailboxSettings& mailbox) {
    // The mailbox's own CA file wins whenever it is not empty.
    return mailbox.caFile.empty() ? gateway.caFile : mailbox.caFile;
}

// The record lives on the heap; the copy constructor below makes a separate copy of it instead of
// sharing it.
Settings::Settings() : record_(std::make_unique<ConfigRecord>(ConfigRecord::defaults())) {}

Settings::Settings(const Settings& other)
    : gateway(other.gateway),
      mailboxes(other.mailboxes),
      record_(std::make_unique<ConfigRecord>(*other.record_)) {}

Settings& Settings::operator=(const Settings& other) {
    if (this != &other) {
        gateway = other.gateway;
        mailboxes = other.mailboxes;
        *record_ = *other.record_;
    }
    return *this;
}

Settings::~Settings() = default;

// Each part is read even when an earlier one failed. A part of the gateway or the mailboxes that
// fails goes back to its defaults through loadSideFile. fromOlderFiles is set when either new file
// is missing and any older file exists.
SettingsLoad Settings::load(const WorkFolder& folder) {
    SettingsLoad loaded;
    loaded.record = loadConfig(folder, *record_);
    loaded.gateway = loadGateway(folder, gateway);
    loaded.mailboxes = loadMailboxes(folder, mailboxes);
    loaded.fromOlderFiles = (!exists(folder, folder.gatewaySettingsFile()) ||
                             !exists(folder, folder.mailboxSettingsFile())) &&
                            hasOlderFiles(folder);
    return loaded;
}

Status Settings::loadGateway(const WorkFolder& folder, GatewaySettings& gateway) {
    return loadSideFile(folder, folder.gatewaySettingsFile(), "gateway settings",
                        readGatewayDocument, loadOlderGateway, gateway);
}

Status Settings::loadMailboxes(const WorkFolder& folder, MailboxSettingsList& mailboxes) {
    return loadSideFile(folder, folder.mailboxSettingsFile(), "mailbox settings",
                        readMailboxesDocument, loadOlderMailboxes, mailboxes);
}

SettingsSave Settings::save(const WorkFolder& folder) const {
    SaveSequence sequence(folder);
    addSideFiles(sequence, folder, gateway, mailboxes);
    // The record is committed last, after keepConfigBackup keeps the previous one.
    sequence.add(folder.configFile(), configFileBytes(*record_),
                 [&folder] { return keepConfigBackup(folder); });
    SettingsSave report = sequence.run();
    // Older files go only after all three commits, so a partial save still leaves them for the
    // next load.
    if (report.ok()) removeOlderFiles(folder);
    return report;
}

SettingsSave Settings::migrateOlderFiles(const WorkFolder& folder) {
    // With no older files there is nothing to migrate, so this is ok with nothing written.
    if (!hasOlderFiles(folder)) return {};
    // When both new files already exist, the older ones are ignored by loading anyway, so they are
    // just removed.
    if (exists(folder, folder.gatewaySettingsFile()) &&
        exists(folder, folder.mailboxSettingsFile())) {
        removeOlderFiles(folder);
        return {};
    }
    // Each part is loaded through loadSideFile, so one new file that exists is read as it stands,
    // and only the missing one comes from the older files.
    GatewaySettings gateway;
    MailboxSettingsList mailboxes;
    SettingsSave report;
    if (Status read = loadGateway(folder, gateway); !read.ok()) report.failure = read;
    // The gateway's failure, if there is one, is the one reported; either failure means neither
    // file is written.
    if (Status read = loadMailboxes(folder, mailboxes); !read.ok() && report.ok())
        report.failure = read;
    if (!report.ok()) {
        report.notWritten = {folder.mailboxSettingsFile(), folder.gatewaySettingsFile()};
        return report;
    }
    SaveSequence sequence(folder);
    // Only the two side files are written here; the record is left untouched.
    addSideFiles(sequence, folder, gateway, mailboxes);
    report = sequence.run();
    if (report.ok()) removeOlderFiles(folder);
    return report;
}
