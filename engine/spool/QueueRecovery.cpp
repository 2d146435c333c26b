#include "engine/spool/QueueRecovery.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/files/TextFileReader.h"

namespace {

constexpr std::string_view kIds = "ids";
constexpr std::string_view kMessage = "rcv";
constexpr std::string_view kPartial = "partial";
constexpr std::string_view kRecipients = "rcp";

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Why a queue file cannot be a whole one: empty, or every byte NUL (the blocks of a file whose
// size reached the disk before its bytes did). Empty when it may be whole.
std::string damageOfFile(FileSystem& files, const std::string& path) {
    TextFileReader file(files, path);
    if (!file.isOpen()) return file.openStatus().toString();
    char buffer[8192];
    std::size_t total = 0;
    for (std::size_t got = file.read(buffer, sizeof buffer); got > 0;
         got = file.read(buffer, sizeof buffer)) {
        total += got;
        for (std::size_t i = 0; i < got; ++i) {
            if (buffer[i] != '\0') return {};
        }
    }
    return total == 0 ? "empty" : "every byte is NUL";
}

}  // namespace

QueueRecovery::QueueRecovery(WorkFolder folder, int mailboxIndex)
    : folder_(std::move(folder)), mailboxIndex_(mailboxIndex) {}

bool QueueRecovery::exists(const std::string& path) const {
    FileSystem::FileInfo info;
    return folder_.fileSystem().stat(path, FileSystem::Links::Keep, info).ok();
}

bool QueueRecovery::messageFileExists(std::string_view baseName) const {
    // RCV first: a pair moved on meanwhile is then found in its target.
    for (WorkFolder::Folder where :
         {WorkFolder::Folder::Rcv, WorkFolder::Folder::Xmt, WorkFolder::Folder::Failed}) {
        if (exists(folder_.queueFile(where, baseName, WorkFolder::QueueFile::Message))) return true;
    }
    return false;
}

bool QueueRecovery::remove(const std::string& path, Result& result) const {
    Status unlinked = folder_.fileSystem().unlink(path);
    if (unlinked.ok()) result.removed.push_back(path);
    return unlinked.ok() || unlinked.errorNumber() == ENOENT;
}

std::string QueueRecovery::damageOf(std::string_view baseName, PairIds& ids) const {
    FileSystem& files = folder_.fileSystem();
    const std::string idsPath = folder_.queueIdsFile(baseName);
    if (Status read = PairIds::read(files, idsPath, ids); !read.ok()) return read.toString();
    for (WorkFolder::QueueFile kind :
         {WorkFolder::QueueFile::Recipients, WorkFolder::QueueFile::Message}) {
        const std::string path = folder_.queueFile(WorkFolder::Folder::Rcv, baseName, kind);
        // Moved on by an upload pass meanwhile: it was whole enough to be sent.
        if (!exists(path)) continue;
        if (std::string why = damageOfFile(files, path); !why.empty()) return path + ": " + why;
    }
    return {};
}

bool QueueRecovery::removeDamaged(std::string_view baseName, const std::string& why,
                                  Result& result) const {
    // The ids file first, as everywhere: the pair's files never stay without it while it stays.
    for (const std::string& path :
         {folder_.queueIdsFile(baseName),
          folder_.queueFile(WorkFolder::Folder::Rcv, baseName, WorkFolder::QueueFile::Message),
          folder_.queueFile(WorkFolder::Folder::Rcv, baseName,
                            WorkFolder::QueueFile::Recipients)}) {
        Status unlinked = folder_.fileSystem().unlink(path);
        if (unlinked.ok()) {
            result.damaged.push_back({path, why});
        } else if (unlinked.errorNumber() != ENOENT) {
            result.failure = unlinked;
            return false;
        }
    }
    return true;
}

bool QueueRecovery::finishMove(const std::string& baseName, WorkFolder::QueueFile left,
                               Result& result) const {
    FileSystem& files = folder_.fileSystem();
    using F = WorkFolder::Folder;
    using Q = WorkFolder::QueueFile;
    const Q moved = left == Q::Message ? Q::Recipients : Q::Message;
    const std::string from = folder_.queueFile(F::Rcv, baseName, left);
    FileSystem::FileInfo leftInfo;
    if (!files.stat(from, FileSystem::Links::Keep, leftInfo).ok()) return true;
    for (F where : {F::Xmt, F::Failed}) {
        FileSystem::FileInfo movedInfo;
        if (!files
                 .stat(folder_.queueFile(where, baseName, moved), FileSystem::Links::Keep,
                       movedInfo)
                 .ok()) {
            continue;
        }
        // The two files of a pair are written together; a file of the same name written long
        // before or after is an older pair's, filed before its number came round again.
        if (std::llabs(movedInfo.modified - leftInfo.modified) > kPairWrittenWithin) continue;
        const std::string to = folder_.queueFile(where, baseName, left);
        if (Status renamed = files.rename(from, to); !renamed.ok()) {
            // The upload pass may have finished the move meanwhile.
            if (renamed.errorNumber() == ENOENT) return true;
            result.failure = renamed;
            return false;
        }
        result.moved.push_back({from, to});
        return true;
    }
    return true;
}

QueueRecovery::Result QueueRecovery::scan() const {
    Result result;
    std::vector<std::string> names;
    const std::string rcv = folder_.folder(WorkFolder::Folder::Rcv);
    if (Status listed = folder_.fileSystem().list(rcv, names); !listed.ok()) {
        result.failure = listed;
        return result;
    }
    // The extensions found for each base name of this mailbox.
    const std::string prefix = std::to_string(mailboxIndex_) + "-";
    std::map<std::string, std::set<std::string, std::less<>>> pairs;
    for (const std::string& name : names) {
        const std::size_t dot = name.find('.');
        if (!name.starts_with(prefix) || dot == std::string::npos) continue;
        if (!allDigits(std::string_view(name).substr(prefix.size(), dot - prefix.size()))) continue;
        pairs[name.substr(0, dot)].insert(name.substr(dot + 1));
    }

    for (const auto& [base, extensions] : pairs) {
        const bool inProgress = extensions.contains(kPartial);
        // One file of a pair alone in RCV, the other in XMT or FAILED: a move a cut stopped.
        if (!inProgress && extensions.contains(kRecipients) != extensions.contains(kMessage)) {
            const WorkFolder::QueueFile left = extensions.contains(kMessage)
                                                   ? WorkFolder::QueueFile::Message
                                                   : WorkFolder::QueueFile::Recipients;
            if (!finishMove(base, left, result)) return result;
        }
        bool idsGone = true;
        if (extensions.contains(kIds)) {
            const std::string idsPath = folder_.queueIdsFile(base);
            if (!inProgress && messageFileExists(base)) {
                Pending pending{base, {}};
                if (const std::string why = damageOf(base, pending.ids); !why.empty()) {
                    if (!removeDamaged(base, why, result)) return result;
                    continue;
                }
                result.pending.push_back(std::move(pending));
                continue;
            }
            idsGone = remove(idsPath, result);
        }
        // While the ids file stays, so does the temporary message file that marks its pair as
        // never completed.
        const bool partialGone =
            inProgress && idsGone && remove(folder_.queueMessagePartialFile(base), result);

        bool others = false;
        for (const std::string& extension : extensions) {
            others |= extension != kRecipients && extension != kPartial && extension != kIds;
        }
        // A never completed pair's recipient file goes with its message file, even when a
        // message file of its name, an older pair's, is in XMT or FAILED.
        if (extensions.contains(kRecipients) && !others &&
            (partialGone || !messageFileExists(base))) {
            (void)remove(
                folder_.queueFile(WorkFolder::Folder::Rcv, base, WorkFolder::QueueFile::Recipients),
                result);
        }
    }
    return result;
}

Status QueueRecovery::release(std::string_view baseName) const {
    return folder_.fileSystem().unlink(folder_.queueIdsFile(baseName));
}
