/*
 * Moves queue pairs filed under FAILED back into RCV so that the upload sends them again.
 * failedPairs lists the candidates. requeue takes one of them and finds it a name that no file
 * uses in RCV, XMT or FAILED: its own name, or one drawn from the spool's queue counter. It then
 * renames the recipient file before the message file. makeDurable syncs RCV and FAILED once, after
 * a batch of requeue calls.
 */
#include "engine/spool/FailedRequeue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/log/RoadRecorder.h"
#include "engine/spool/FiledMoves.h"
#include "engine/spool/Spool.h"
#include "platform/CutPoint.h"

namespace {

// Any stat failure counts as absent, so a file that cannot be inspected is treated like no file at
// all.
bool exists(FileSystem& files, const std::string& path) {
    FileSystem::FileInfo info;
    return files.stat(path, FileSystem::Links::Keep, info).ok();
}

std::string baseNameOf(std::string pair) {
    const std::size_t slash = pair.rfind('/');
    if (slash != std::string::npos) pair.erase(0, slash + 1);
    // Either file of the pair is accepted, with or without a folder: "FAILED/0-3.rcv" and
    // "0-3.rcp" both give "0-3", while a name ending in neither keeps everything after its last
    // slash.
    if (pair.ends_with(".rcv") || pair.ends_with(".rcp")) pair.resize(pair.size() - 4);
    return pair;
}

// Free when no file of the name is anywhere it could be replaced; the pair being moved does not
// take its own name in FAILED.
bool isFree(const WorkFolder& folder, const std::string& base, const std::string& moving) {
    FileSystem& files = folder.fileSystem();
    using F = WorkFolder::Folder;
    using Q = WorkFolder::QueueFile;
    for (F where : {F::Rcv, F::Xmt, F::Failed}) {
        if (where == F::Failed && base == moving) continue;
        for (Q kind : {Q::Message, Q::Recipients}) {
            if (exists(files, folder.queueFile(where, base, kind))) return false;
        }
    }
    // A leftover ids or partial file of the name also makes it taken, so the moved pair never
    // lands beside one.
    return !exists(files, folder.queueIdsFile(base)) &&
           !exists(files, folder.queueMessagePartialFile(base));
}

// A free name for the pair: its own, else the next free queue number of its mailbox.
std::string freeName(const WorkFolder& folder, const std::string& base, Status& status) {
    if (isFree(folder, base, base)) return base;
    int mailbox = 0;
    int number = 0;
    char rest = 0;
    // Exactly two conversions are required: "0-3" passes, "0-3x" yields three and "abc" none. A
    // name with no number to advance is refused as EEXIST, naming its RCV message file.
    if (std::sscanf(base.c_str(), "%d-%d%c", &mailbox, &number, &rest) != 2 || mailbox < 0) {
        status = Status::ioError(
            folder.queueFile(WorkFolder::Folder::Rcv, base, WorkFolder::QueueFile::Message),
            EEXIST);
        return {};
    }
    const Spool spool(folder);
    // One draw per possible queue number bounds the search, so a spool with every number taken
    // ends in EEXIST on the counter file instead of looping forever.
    for (int attempt = Spool::kFirstQueueNumber; attempt <= Spool::kLastQueueNumber; ++attempt) {
        // Each draw advances the shared counter even when the name it gives turns out to be taken;
        // a counter failure stops the search with that status.
        if (Status drawn = spool.NextQueueNumber(number); !drawn.ok()) {
            status = drawn;
            return {};
        }
        const std::string name = WorkFolder::queueBaseName(mailbox, number);
        if (isFree(folder, name, base)) return name;
    }
    status = Status::ioError(folder.queueCounterFile(), EEXIST);
    return {};
}

}  // namespace

std::vector<std::string> FailedRequeue::failedPairs(const WorkFolder& folder) {
    std::vector<std::string> names;
    // A FAILED folder that cannot be listed yields no pairs rather than an error.
    if (!folder.fileSystem().list(folder.folder(WorkFolder::Folder::Failed), names).ok()) return {};
    std::vector<std::string> pairs;
    for (const std::string& name : names) {
        // Hidden names and a bare ".rcv" are skipped, and pairs are found by their message file
        // alone, so a lone recipient file is never offered.
        if (name.size() > 4 && name.ends_with(".rcv") && name.front() != '.') {
            pairs.push_back(name.substr(0, name.size() - 4));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

FailedRequeue::Moved FailedRequeue::requeue(const WorkFolder& folder, const std::string& pair,
                                            RoadRecorder* road) {
    using F = WorkFolder::Folder;
    using Q = WorkFolder::QueueFile;
    FileSystem& files = folder.fileSystem();
    Moved moved;
    moved.from = baseNameOf(pair);
    const std::string message = folder.queueFile(F::Failed, moved.from, Q::Message);
    // An empty base, such as a path ending in a slash, is refused like a pair that is not there.
    if (moved.from.empty() || !exists(files, message)) {
        moved.status = Status::ioError(message, ENOENT);
        return moved;
    }
    const std::string recipients = folder.queueFile(F::Failed, moved.from, Q::Recipients);
    // Stopped between its two moves (a power cut, a kill): the recipient file went ahead under
    // the pair's own name, which the pair then keeps.
    const bool halfMoved = !exists(files, recipients) &&
                           exists(files, folder.queueFile(F::Rcv, moved.from, Q::Recipients)) &&
                           !exists(files, folder.queueFile(F::Rcv, moved.from, Q::Message));
    // A half-moved pair already holds its own name in RCV through its recipient file, so a new
    // name would split it. Otherwise an empty name from freeName means moved.status was set.
    const std::string to = halfMoved ? moved.from : freeName(folder, moved.from, moved.status);
    if (to.empty()) return moved;
    // This file is absent in the half-moved case, where only the message file is still to go.
    if (exists(files, recipients)) {
        moved.status = files.rename(recipients, folder.queueFile(F::Rcv, to, Q::Recipients));
        CutPoint::reach("requeue");
        if (!moved.status.ok()) return moved;
    }
    moved.status = files.rename(message, folder.queueFile(F::Rcv, to, Q::Message));
    if (!moved.status.ok()) {
        // Back together in FAILED, so that the pair can be sent again later.
        (void)files.rename(folder.queueFile(F::Rcv, to, Q::Recipients), recipients);
        return moved;
    }
    moved.to = to;
    // Only a completed move is recorded on the road, with both names.
    if (road != nullptr) road->requeued(moved.from, moved.to);
    return moved;
}

Status FailedRequeue::makeDurable(const WorkFolder& folder) {
    FiledMoves moves(folder);
    // Marking the moves as RCV–FAILED moves makes sync flush both folders. The single requeue
    // calls note nothing here, so this runs once after them all.
    moves.moved(WorkFolder::Folder::Failed);
    return moves.sync();
}
