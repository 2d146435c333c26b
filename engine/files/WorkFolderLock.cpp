#include "engine/files/WorkFolderLock.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <utility>

namespace {

constexpr mode_t kLockFileMode = 0600;
// More than any record formatHolder writes; a longer file is not one of ours.
constexpr std::size_t kLongestRecord = 512;

}  // namespace

WorkFolderLock::WorkFolderLock(WorkFolder folder) : folder_(std::move(folder)) {}

WorkFolderLock::~WorkFolderLock() {
    release();
}

WorkFolderLock::Outcome WorkFolderLock::acquire(std::string_view program) {
    if (held()) return Outcome::Taken;
    holder_ = {};
    failure_ = {};
    FileSystem& files = folder_.fileSystem();
    const std::string path = folder_.lockFile();
    // Append creates the file when missing and, unlike Truncate, leaves a holder's record alone.
    std::unique_ptr<File> file;
    if (Status opened = files.open(path, FileSystem::OpenMode::Append, kLockFileMode, file);
        !opened.ok()) {
        failure_ = opened;
        return Outcome::Failed;
    }
    bool taken = false;
    if (Status locked = file->tryLock(taken); !locked.ok()) {
        failure_ = locked;
        return Outcome::Failed;
    }
    if (!taken) {
        holder_ = readHolder();
        return Outcome::InUse;
    }
    file_ = std::move(file);
    // The lock is what keeps a second gateway out; a record that cannot be written only leaves
    // it unable to say who holds the folder.
    (void)writeHolder(program);
    return Outcome::Taken;
}

void WorkFolderLock::release() {
    if (!file_) return;
    (void)file_->close();
    file_.reset();
}

std::string WorkFolderLock::inUseText() const {
    std::string text =
        "the work folder " + (folder_.root().empty() ? "." : folder_.root()) + " is in use by ";
    if (holder_.processId == 0) return text + "another gateway";
    return text + holder_.program + " (process " + std::to_string(holder_.processId) + ")";
}

std::string WorkFolderLock::formatHolder(long processId, std::string_view program) {
    return std::to_string(processId) + " " + std::string(program) + "\n";
}

WorkFolderLock::Holder WorkFolderLock::parseHolder(std::string_view text) {
    Holder holder;
    long processId = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, processId);
    if (error != std::errc() || processId <= 0 || rest == end || *rest != ' ') return {};
    std::string_view program(rest + 1, static_cast<std::size_t>(end - rest - 1));
    if (program.empty() || program.back() != '\n') return {};
    program.remove_suffix(1);
    if (program.empty()) return {};
    for (char c : program) {
        if (std::iscntrl(static_cast<unsigned char>(c))) return {};
    }
    holder.processId = processId;
    holder.program = std::string(program);
    return holder;
}

Status WorkFolderLock::writeHolder(std::string_view program) {
    // A second open of the file: the lock stays with the first, which is kept open.
    std::unique_ptr<File> record;
    Status s = folder_.fileSystem().open(folder_.lockFile(), FileSystem::OpenMode::Truncate,
                                         kLockFileMode, record);
    if (!s.ok()) return s;
    if (s = record->write(formatHolder(static_cast<long>(::getpid()), program)); !s.ok()) {
        return s;
    }
    return record->close();
}

WorkFolderLock::Holder WorkFolderLock::readHolder() {
    std::unique_ptr<File> record;
    if (!folder_.fileSystem()
             .open(folder_.lockFile(), FileSystem::OpenMode::Read, kLockFileMode, record)
             .ok()) {
        return {};
    }
    std::string text;
    char buffer[kLongestRecord];
    for (;;) {
        std::size_t got = 0;
        if (!record->read(buffer, sizeof buffer, got).ok()) return {};
        if (got == 0) break;
        text.append(buffer, got);
        if (text.size() > kLongestRecord) return {};
    }
    return parseHolder(text);
}
