// WorkFolder: every on-disk name of the gateway's work folder, and nothing else.
//
// The one place that turns the work folder, a mailbox's name, a queue number or a date into a
// path: the configuration and its backup, the settings beside it, the five spool folders, queue
// pairs, the queue counter, the duplicate and sender stores, the daily logs and crash dumps.
// Mailbox user names are escaped (see escapeName) so that no configured text can leave the folder
// or hide a file. It also carries the FileSystem through which everything reaches those files (the
// real one unless a test gives another). An immutable value, safe to share between threads.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"
#include "platform/LocalTime.h"

class WorkFolder {
public:
    enum class Folder { Rcv, Xmt, Failed, Logs, Uidl };
    enum class QueueFile { Recipients, Message };

    // `root` is the work folder itself; an empty root means the current directory.
    explicit WorkFolder(std::string root,
                        std::shared_ptr<FileSystem> fileSystem = FileSystem::posix());
    // The process's current directory (the program's work folder).
    static WorkFolder current();

    const std::string& root() const { return root_; }
    // Where the folder's files are read and written.
    FileSystem& fileSystem() const { return *fileSystem_; }

    // "VLQRIN.CFG" and "VLQRIN.BAK".
    std::string configFile() const;
    std::string configBackupFile() const;
    // "gateway.json" and "mailboxes.json": the settings of the whole gateway and of each mailbox
    // that VLQRIN.CFG has no room for (see Settings), the project's own files beside it.
    std::string gatewaySettingsFile() const;
    std::string mailboxSettingsFile() const;
    // The files earlier versions kept those settings in, read once and replaced by the two above:
    // "signin.json" (sign-in), "tls.json" (CA files) and "ALERTS.JSN" (alert settings).
    std::string olderSignInFile() const;
    std::string olderTrustFile() const;
    std::string olderAlertsFile() const;
    // The name a new version of a settings file is written under before it replaces `path`.
    static std::string temporaryFile(const std::string& path);
    // "VLQRIN.LCK": held by the one gateway working on the folder (see WorkFolderLock).
    std::string lockFile() const;
    // "HEALTH.JSN": the gateway's health as the engine last recorded it (see HealthStateFile), the
    // project's own file beside the configuration, which keeps its bytes.
    std::string healthFile() const;

    // The spool folders, and all five in the order a run creates them.
    std::string folder(Folder folder) const;
    static constexpr std::array<Folder, 5> kFoldersInCreationOrder = {
        Folder::Rcv, Folder::Xmt, Folder::Failed, Folder::Logs, Folder::Uidl};

    // The base name of a queue pair: "<mailbox index>-<queue number>".
    static std::string queueBaseName(int mailboxIndex, int queueNumber);
    // "RCV/<base>.rcp" or "RCV/<base>.rcv" of a newly drawn pair.
    std::string queueFile(QueueFile kind, int mailboxIndex, int queueNumber) const;
    // The same names in any spool folder by base name (for moving a pair to XMT or FAILED).
    std::string queueFile(Folder folder, std::string_view baseName, QueueFile kind) const;
    // Where a message file is written before it is complete; no upload pass looks at this name.
    std::string queueMessagePartialFile(int mailboxIndex, int queueNumber) const;
    std::string queueMessagePartialFile(std::string_view baseName) const;
    // "RCV/<base>.ids": the duplicate-store keys of a pair, kept beside it in RCV from just before
    // its message file appears until the stores hold them (see PairIds).
    std::string queueIdsFile(std::string_view baseName) const;
    // "rxnumber.cnt".
    std::string queueCounterFile() const;

    // Per-mailbox stores, named after the mailbox's POP3 user name.
    std::string uidlStore(std::string_view mailboxName) const;
    std::string uidlStoreTemp(std::string_view mailboxName) const;
    std::string messageIdStore(std::string_view mailboxName) const;
    std::string messageIdStoreTemp(std::string_view mailboxName) const;
    // "senders.dat", "disable.uidl".
    std::string sendersFile() const;
    std::string uidlSwitchFile() const;

    // The day's log files, "LOGS/POP3-05Dec2026.LOG" and "LOGS/SMTP-05Dec2026.LOG".
    std::string pop3LogFile(const LocalTime& day) const;
    std::string smtpLogFile(const LocalTime& day) const;

    // "ROAD": the road journal, one file a day, "ROAD/20261205.jsonl" (see RoadJournal).
    std::string roadFolder() const;
    std::string roadDayFile(const LocalTime& day) const;

    // "OAUTH": the OAuth2 token files, one per mailbox.
    std::string oauthFolder() const;
    // "OAUTH/<server>_<mailbox>.json". Both parts are escaped strictly (see oauthKeyPart), so
    // the pair maps to one file and back to one pair.
    std::string oauthTokenFile(std::string_view server, std::string_view mailboxName) const;
    // "OAUTH/<server>_<mailbox>.<writer>.tmp": where one writer (a process and a save of its
    // own, see TokenStore) writes the file before renaming it, so two saves at once never share
    // a temporary file.
    std::string oauthTokenTemp(std::string_view server, std::string_view mailboxName,
                               std::string_view writer) const;

    // "VLQR-20130307-090503-1234-5678.dmp".
    std::string crashDumpFile(const LocalTime& when, long processId, long threadId) const;

    // A mailbox name as it appears in a file name: '/', '%', control characters and a leading
    // '.' become %XX (upper-case hex); every other byte stays, so ordinary names map unchanged.
    static std::string escapeName(std::string_view name);

    // A server or mailbox name in a token file's name: letters, digits, '-', '.', '@' and '+'
    // stay (a leading '.' does not); every other byte, '_' and '%' included, becomes %XX.
    static std::string oauthKeyPart(std::string_view name);

private:
    std::string oauthKey(std::string_view server, std::string_view mailboxName) const;
    std::string join(std::string_view name) const;

    std::string root_;
    std::shared_ptr<FileSystem> fileSystem_;
};
