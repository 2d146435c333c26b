/*
 * Turns the work folder's root, mailbox names, queue numbers and dates into path strings; no
 * method here touches the disk, and the FileSystem is only stored for callers. Every name goes
 * through join, directly or through folder(). Queue pairs build on queueBaseName, mailbox-derived
 * names pass through escapeName, and token names pass through oauthKeyPart.
 */
#include "engine/files/WorkFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/text/TimeText.h"

WorkFolder::WorkFolder(std::string root, std::shared_ptr<FileSystem> fileSystem)
    : root_(std::move(root)), fileSystem_(std::move(fileSystem)) {}

WorkFolder WorkFolder::current() {
    // Starts at 4096 bytes and doubles while getcwd reports ERANGE. Once a buffer over 1 MiB has
    // failed (the last try is 2097152 bytes), or on any other error, the result falls back to "."
    // instead of failing.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return WorkFolder(".");
        buffer.resize(buffer.size() * 2);
    }
    return WorkFolder(buffer.data());
}

// With root "/w" or "/w/", the name "X" gives "/w/X" either way; an empty root leaves the name
// relative to the current directory. The name is appended as given, so any escaping is done before
// the call.
std::string WorkFolder::join(std::string_view name) const {
    if (root_.empty()) return std::string(name);
    std::string path = root_;
    if (path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::string WorkFolder::configFile() const {
    return join("VLQRIN.CFG");
}
std::string WorkFolder::configBackupFile() const {
    return join("VLQRIN.BAK");
}

std::string WorkFolder::gatewaySettingsFile() const {
    return join("gateway.json");
}
std::string WorkFolder::mailboxSettingsFile() const {
    return join("mailboxes.json");
}

std::string WorkFolder::olderSignInFile() const {
    return join("signin.json");
}
std::string WorkFolder::olderTrustFile() const {
    return join("tls.json");
}
std::string WorkFolder::olderAlertsFile() const {
    return join("ALERTS.JSN");
}

// Appends to the whole path, so "/w/gateway.json" becomes "/w/gateway.json.tmp" in the same
// folder.
std::string WorkFolder::temporaryFile(const std::string& path) {
    return path + ".tmp";
}

std::string WorkFolder::healthFile() const {
    return join("HEALTH.JSN");
}

std::string WorkFolder::lockFile() const {
    return join("VLQRIN.LCK");
}

std::string WorkFolder::folder(Folder folder) const {
    switch (folder) {
        case Folder::Rcv:
            return join("RCV");
        case Folder::Xmt:
            return join("XMT");
        case Folder::Failed:
            return join("FAILED");
        case Folder::Logs:
            return join("LOGS");
        case Folder::Uidl:
            return join("UIDL");
    }
    // Reached only for a value outside the enumerators, which falls back to the RCV folder.
    return join("RCV");
}

std::string WorkFolder::queueBaseName(int mailboxIndex, int queueNumber) {
    char text[32];
    std::snprintf(text, sizeof text, "%d-%d", mailboxIndex, queueNumber);
    return text;
}

std::string WorkFolder::queueFile(QueueFile kind, int mailboxIndex, int queueNumber) const {
    return queueFile(Folder::Rcv, queueBaseName(mailboxIndex, queueNumber), kind);
}

std::string WorkFolder::queueFile(Folder where, std::string_view baseName, QueueFile kind) const {
    std::string path = folder(where);
    path.push_back('/');
    path.append(baseName);
    // Any kind other than Recipients gets ".rcv". Root "/w" with Xmt, "3-17" and Message gives
    // "/w/XMT/3-17.rcv".
    path.append(kind == QueueFile::Recipients ? ".rcp" : ".rcv");
    return path;
}

std::string WorkFolder::queueMessagePartialFile(int mailboxIndex, int queueNumber) const {
    return queueMessagePartialFile(queueBaseName(mailboxIndex, queueNumber));
}

std::string WorkFolder::queueMessagePartialFile(std::string_view baseName) const {
    // Uses the same base name as the pair but ends in ".partial", so under an empty root "3-17"
    // gives "RCV/3-17.partial" beside "RCV/3-17.rcv".
    return folder(Folder::Rcv) + "/" + std::string(baseName) + ".partial";
}

std::string WorkFolder::queueIdsFile(std::string_view baseName) const {
    return folder(Folder::Rcv) + "/" + std::string(baseName) + ".ids";
}

std::string WorkFolder::queueCounterFile() const {
    return join("rxnumber.cnt");
}

std::string WorkFolder::uidlStore(std::string_view mailboxName) const {
    // The UIDL store and its "U-" prefixed temporary name live in the UIDL folder, while the
    // message-id store and its temporary name sit in the root.
    return folder(Folder::Uidl) + "/" + escapeName(mailboxName) + ".uid";
}

std::string WorkFolder::uidlStoreTemp(std::string_view mailboxName) const {
    return folder(Folder::Uidl) + "/U-" + escapeName(mailboxName) + ".tmp";
}

std::string WorkFolder::messageIdStore(std::string_view mailboxName) const {
    return join(escapeName(mailboxName) + ".msd");
}

std::string WorkFolder::messageIdStoreTemp(std::string_view mailboxName) const {
    return join(escapeName(mailboxName) + ".tmp");
}

std::string WorkFolder::sendersFile() const {
    return join("senders.dat");
}
std::string WorkFolder::uidlSwitchFile() const {
    return join("disable.uidl");
}

std::string WorkFolder::pop3LogFile(const LocalTime& day) const {
    return folder(Folder::Logs) + "/POP3-" + TimeText::logDate(day) + ".LOG";
}

std::string WorkFolder::smtpLogFile(const LocalTime& day) const {
    return folder(Folder::Logs) + "/SMTP-" + TimeText::logDate(day) + ".LOG";
}

std::string WorkFolder::roadFolder() const {
    return join("ROAD");
}

std::string WorkFolder::roadDayFile(const LocalTime& day) const {
    char name[32];
    // Year, month and day are zero-padded to four, two and two digits, so for years up to 9999 the
    // names sort in day order.
    std::snprintf(name, sizeof name, "/%04d%02d%02d.jsonl", day.year, day.month, day.day);
    return roadFolder() + name;
}

std::string WorkFolder::oauthFolder() const {
    return join("OAUTH");
}

std::string WorkFolder::oauthKey(std::string_view server, std::string_view mailboxName) const {
    // Since oauthKeyPart never keeps '_', the one literal '_' in the name is the separator between
    // server and mailbox.
    return oauthFolder() + "/" + oauthKeyPart(server) + "_" + oauthKeyPart(mailboxName);
}

std::string WorkFolder::oauthTokenFile(std::string_view server,
                                       std::string_view mailboxName) const {
    return oauthKey(server, mailboxName) + ".json";
}

std::string WorkFolder::oauthTokenTemp(std::string_view server, std::string_view mailboxName,
                                       std::string_view writer) const {
    return oauthKey(server, mailboxName) + "." + oauthKeyPart(writer) + ".tmp";
}

std::string WorkFolder::oauthKeyPart(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<unsigned char>(name[i]);
        // A '.' is kept except as the first byte, so no part can begin with a dot or be "." or
        // "..". An empty name gives an empty part.
        bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '@' || byte == '+' ||
                    (byte == '.' && i != 0);
        if (keep) {
            out.push_back(static_cast<char>(byte));
        } else {
            // Writes the upper-case hex of the high nibble, then the low one: '_' (0x5F) becomes
            // "%5F" and a leading '.' (0x2E) becomes "%2E".
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string WorkFolder::crashDumpFile(const LocalTime& when, long processId, long threadId) const {
    char ids[64];
    // Process 1234 and thread 5678 give "-1234-5678.dmp", which goes after "VLQR-" and
    // TimeText::compactStamp of the time.
    std::snprintf(ids, sizeof ids, "-%ld-%ld.dmp", processId, threadId);
    return join("VLQR-" + TimeText::compactStamp(when) + ids);
}

std::string WorkFolder::escapeName(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<unsigned char>(name[i]);
        // Escaping '%' itself keeps the mapping reversible. Spaces, '_' and bytes of 0x80 and
        // above stay as they are, so "a/b" gives "a%2Fb" and ".." gives "%2E.".
        bool escape =
            byte == '/' || byte == '%' || byte < 0x20 || byte == 0x7F || (i == 0 && byte == '.');
        if (escape) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}
