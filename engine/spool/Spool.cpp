#include "engine/spool/Spool.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/files/TextFileReader.h"
#include "engine/files/TextFileWriter.h"
#include "engine/text/DecimalText.h"

namespace {
// Enough for any number with leading blanks a person might leave; a longer file is not a counter.
constexpr std::size_t kCounterReadLimit = 4096;
constexpr std::string_view kMessageSuffix = ".rcv";
}  // namespace

Spool::Spool(WorkFolder folder) : folder_(std::move(folder)) {}

void Spool::createFolders() const {
    for (WorkFolder::Folder f : WorkFolder::kFoldersInCreationOrder) {
        // Failures show later, see the header; the file system keeps the folder its owner's.
        (void)folder_.fileSystem().createFolder(folder_.folder(f), 0700);
    }
}

Status Spool::NextQueueNumber(int& number) const {
    const std::string path = folder_.queueCounterFile();
    std::int64_t value = 0;
    {
        TextFileReader file(folder_.fileSystem(), path, TextFileReader::Access::ReadWrite);
        if (file.isOpen()) {
            std::string text(kCounterReadLimit, '\0');
            text.resize(file.read(text.data(), text.size()));
            value = DecimalText::scanInteger(text);
        }
    }
    value += 1;
    // A negative number in the file would otherwise be handed out as a queue number.
    if (value > kLastQueueNumber || value < kFirstQueueNumber) value = kFirstQueueNumber;
    number = static_cast<int>(value);

    TextFileWriter file(folder_.fileSystem(), path, TextFileWriter::Mode::Truncate);
    file.write(std::to_string(value));
    return file.close();
}

std::vector<std::string> Spool::waitingMessages() const {
    std::vector<std::string> names;
    if (!folder_.fileSystem().list(folder_.folder(WorkFolder::Folder::Rcv), names).ok()) return {};
    std::vector<std::string> waiting;
    for (std::string& name : names) {
        if (name.size() <= kMessageSuffix.size() || !name.ends_with(kMessageSuffix)) continue;
        if (name.front() == '.') continue;  // hidden
        waiting.push_back(std::move(name));
    }
    return waiting;
}

bool Spool::isWaiting(const std::string& name) const {
    FileSystem::FileInfo info;
    const std::string path = folder_.folder(WorkFolder::Folder::Rcv) + "/" + name;
    return folder_.fileSystem().stat(path, FileSystem::Links::Follow, info).ok() &&
           info.kind == FileSystem::Kind::Regular;
}

std::string_view Spool::filedMark(WorkFolder::Folder target) {
    return target == WorkFolder::Folder::Xmt ? ".sent" : ".failed";
}

Status Spool::markPairFiled(std::string_view baseName, WorkFolder::Folder target) const {
    Status first;
    for (WorkFolder::QueueFile kind :
         {WorkFolder::QueueFile::Message, WorkFolder::QueueFile::Recipients}) {
        const std::string from = folder_.queueFile(WorkFolder::Folder::Rcv, baseName, kind);
        Status marked = folder_.fileSystem().rename(from, from + std::string(filedMark(target)));
        if (marked.errorNumber() == ENOENT) continue;
        if (first.ok()) first = marked;
    }
    return first;
}

Status Spool::movePair(std::string_view baseName, WorkFolder::Folder target) const {
    FileSystem& files = folder_.fileSystem();
    Status first;
    for (WorkFolder::QueueFile kind :
         {WorkFolder::QueueFile::Message, WorkFolder::QueueFile::Recipients}) {
        const std::string from = folder_.queueFile(WorkFolder::Folder::Rcv, baseName, kind);
        const std::string to = folder_.queueFile(target, baseName, kind);
        Status moved = files.rename(from, to);
        FileSystem::FileInfo there;
        if (moved.errorNumber() == ENOENT && files.stat(to, FileSystem::Links::Keep, there).ok()) {
            // The next session's recovery finished the move meanwhile (a cut had stopped it).
            moved = {};
        } else if (!moved.ok()) {
            // Something in the way (a folder of that name, say): clear it and try once more.
            (void)files.remove(to);
            moved = files.rename(from, to);
        }
        if (first.ok()) first = moved;
    }
    return first;
}
