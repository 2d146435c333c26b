/*
 * A file-system double that passes every call to the real POSIX file system and, for paths under
 * its root, keeps a model of what a power cut could leave behind. It counts each changing
 * operation as a step and can fail every step from a chosen count on with EIO. It tracks names
 * (live_, durable_ and the name steps still in pending_) and file contents (current and durable
 * bytes per inode). Syncs move model state from pending to durable. crashStates then lists or
 * samples the states a cut could leave, and restart writes one into the root and rescans it as the
 * new baseline.
 */
#include "testing/doubles/CrashFileSystem.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace {

// Returns the folder part of a relative path: "a/b/c" gives "a/b", and a name with no slash gives
// "", which is the root.
std::string parentOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// True when `a` and `b` are one name, or one is a folder holding the other.
bool sameOrNested(const std::string& a, const std::string& b) {
    // The empty name is the root, so it overlaps everything. Otherwise the shorter name must be a
    // whole-component prefix: "a" and "a/b" overlap, but "a" and "ab" do not.
    if (a == b || a.empty() || b.empty()) return true;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return longer.starts_with(shorter) && longer[shorter.size()] == '/';
}

// A sync is only recorded: the record says what is durable, and the disk's own wait would only
// slow the tests down.
Status noDiskWait(File&) {
    return {};
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// One file opened through the double: its writes and syncs are recorded with their place.
class CrashFile final : public File {
public:
    // inode is the model's number for the file. folder marks an open folder, whose sync makes name
    // steps durable rather than bytes.
    CrashFile(CrashFileSystem& owner, std::string path, int inode, bool append, bool folder,
              std::unique_ptr<File> real)
        : owner_(owner),
          path_(std::move(path)),
          inode_(inode),
          append_(append),
          folder_(folder),
          real_(std::move(real)) {}

    Status read(char* out, std::size_t size, std::size_t& got) override {
        Status status = real_->read(out, size, got);
        // Reads only move the position that a later non-append write starts from. They are not
        // steps.
        position_ += got;
        return status;
    }
    Status write(std::string_view bytes) override {
        // Append writes go at the model's current size of the file, other writes at this handle's
        // position. An unknown file (inode -1) has size 0.
        const std::uint64_t at = append_ ? owner_.sizeOf(inode_) : position_;
        Status status = owner_.wrote(path_, inode_, at, bytes, *real_);
        // The position moves only when the write succeeded, so a cut write leaves it unchanged.
        if (status.ok()) position_ = at + bytes.size();
        return status;
    }
    Status sync() override {
        return folder_ ? owner_.syncedFolder(path_, *real_)
                       : owner_.syncedFile(path_, inode_, *real_);
    }
    Status syncFileSystem() override { return owner_.syncedAll(path_, *real_); }
    Status setPermissions(mode_t permissions) override {
        Status status = real_->setPermissions(permissions);
        // The model's permissions follow only a successful real change.
        if (status.ok()) owner_.permissionsSet(inode_, permissions);
        return status;
    }
    Status tryLock(bool& taken) override { return real_->tryLock(taken); }
    Status close() override { return real_->close(); }

private:
    CrashFileSystem& owner_;
    const std::string path_;
    const int inode_;  // -1 for a folder or a file the double does not know
    const bool append_;
    const bool folder_;
    const std::unique_ptr<File> real_;
    std::uint64_t position_ = 0;
};

// Gives a readable form of a name step, used in crash-state descriptions.
std::string CrashFileSystem::NameStep::text() const {
    switch (kind) {
        case Kind::Create:
            return "create " + path;
        case Kind::CreateFolder:
            return "create folder " + path;
        case Kind::Rename:
            return "rename " + path + " -> " + to;
        case Kind::Unlink:
            return "unlink " + path;
        case Kind::RemoveFolder:
            return "remove folder " + path;
    }
    return path;
}

CrashFileSystem::CrashFileSystem(std::string root)
    : real_(FileSystem::posix()), root_(std::move(root)) {
    // Whatever already lies under root is taken as durable.
    settle();
}

void CrashFileSystem::settle() {
    MutexLock lock(mutex_);
    scan();
}

// Rebuilds the model from disk. Every folder and regular file under root becomes a durable name,
// and each file gets a fresh inode whose current and durable bytes are its contents. Steps,
// pending name steps and the cut are reset. nextInode_ is not reset, so inode numbers are not
// reused across rescans. Callers hold mutex_.
void CrashFileSystem::scan() {
    live_.clear();
    inodes_.clear();
    pending_.clear();
    stepNames_.clear();
    steps_ = 0;
    cutAt_ = SIZE_MAX;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ec)) {
        const std::string relative =
            std::filesystem::relative(entry.path(), root_).generic_string();
        if (entry.is_directory()) {
            live_[relative] = {true, -1};
        } else if (entry.is_regular_file()) {
            Inode inode;
            inode.bytes = inode.durable = readWhole(entry.path());
            // Only the permission bits are kept, without the file type.
            inode.permissions = static_cast<mode_t>(entry.status().permissions()) & 07777;
            inodes_[nextInode_] = std::move(inode);
            live_[relative] = {false, nextInode_++};
        }
    }
    durable_ = live_;
}

void CrashFileSystem::cutPowerAfter(std::size_t steps) {
    MutexLock lock(mutex_);
    // Counts from the steps taken so far and saturates at SIZE_MAX. For example, with 5 steps
    // taken, cutPowerAfter(2) lets steps 5 and 6 succeed and fails step 7 and every step after it.
    cutAt_ = steps > SIZE_MAX - steps_ ? SIZE_MAX : steps_ + steps;
}

std::size_t CrashFileSystem::stepsTaken() const {
    MutexLock lock(mutex_);
    return steps_;
}

bool CrashFileSystem::tracked(const std::string& path, std::string& relative) const {
    if (path == root_) {
        relative.clear();
        return true;
    }
    // A path is tracked only if it is the root itself or continues with "/" after it, so "/r2/x"
    // is not under root "/r".
    if (!path.starts_with(root_) || path.size() <= root_.size() || path[root_.size()] != '/')
        return false;
    relative = path.substr(root_.size() + 1);
    return true;
}

Status CrashFileSystem::step(const char* what, const std::string& path) {
    std::string relative;
    // Every step is named and counted, failed ones included. Once the count reaches cutAt_, each
    // step fails with EIO before the real operation runs, as if the power were gone.
    stepNames_.push_back(std::string(what) + " " + (tracked(path, relative) ? relative : path));
    return steps_++ >= cutAt_ ? Status::ioError(path, EIO) : Status();
}

std::vector<std::string> CrashFileSystem::steps() const {
    MutexLock lock(mutex_);
    return stepNames_;
}

// Applies one name step to a name table. A rename of a missing name does nothing; otherwise the
// entry and every name under "path/" move beneath the target. Unlink and folder removal erase only
// the named entry.
void CrashFileSystem::apply(Names& names, const NameStep& nameStep) {
    switch (nameStep.kind) {
        case NameStep::Kind::Create:
            names[nameStep.path] = {false, nameStep.inode};
            return;
        case NameStep::Kind::CreateFolder:
            names[nameStep.path] = {true, -1};
            return;
        case NameStep::Kind::Rename: {
            auto moved = names.extract(nameStep.path);
            if (moved.empty()) return;
            const std::string inside = nameStep.path + "/";
            Names children;
            for (auto it = names.lower_bound(inside);
                 it != names.end() && it->first.starts_with(inside);) {
                children[nameStep.to + "/" + it->first.substr(inside.size())] = it->second;
                it = names.erase(it);
            }
            names[nameStep.to] = moved.mapped();
            // merge does not overwrite a name already in the table.
            names.merge(children);
            return;
        }
        case NameStep::Kind::Unlink:
        case NameStep::Kind::RemoveFolder:
            names.erase(nameStep.path);
            return;
    }
}

// A name step takes effect on the live names at once but stays pending until a sync makes it
// durable.
void CrashFileSystem::record(NameStep nameStep) {
    apply(live_, nameStep);
    pending_.push_back(std::move(nameStep));
}

// Closes a choice of pending steps under order by adding every earlier step that touches the same
// or a nested name, including a rename's target. Going from the last step backwards makes the
// closure transitive, since a step marked here is visited later. For example, with [create a/x,
// rename a -> b] and {1} chosen, step 0 is added because a/x lies in a.
std::vector<bool> CrashFileSystem::earlierOnSameNames(std::vector<bool> chosen) const {
    auto names = [](const NameStep& s) {
        std::vector<std::string> out{s.path};
        if (s.kind == NameStep::Kind::Rename) out.push_back(s.to);
        return out;
    };
    for (std::size_t j = pending_.size(); j-- > 0;) {
        if (!chosen[j]) continue;
        for (std::size_t i = 0; i < j; ++i) {
            for (const std::string& a : names(pending_[i])) {
                for (const std::string& b : names(pending_[j]))
                    chosen[i] = chosen[i] || sameOrNested(a, b);
            }
        }
    }
    return chosen;
}

// Applies the chosen steps, with the steps they depend on, to durable_ in their original order.
// The other steps stay pending, in order.
void CrashFileSystem::makeNamesDurable(const std::vector<bool>& chosen) {
    const std::vector<bool> closed = earlierOnSameNames(chosen);
    std::vector<NameStep> left;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (closed[i]) {
            apply(durable_, pending_[i]);
        } else {
            left.push_back(pending_[i]);
        }
    }
    pending_ = std::move(left);
}

std::uint64_t CrashFileSystem::sizeOf(int inode) const {
    MutexLock lock(mutex_);
    auto it = inodes_.find(inode);
    return it == inodes_.end() ? 0 : it->second.bytes.size();
}

Status CrashFileSystem::wrote(const std::string& path, int inode, std::uint64_t offset,
                              std::string_view bytes, File& real) {
    MutexLock lock(mutex_);
    // The step is taken before the real write, so a write past the cut never reaches the disk.
    if (Status cut = step("write", path); !cut.ok()) return cut;
    Status status = real.write(bytes);
    auto it = inodes_.find(inode);
    // An unknown inode still gets the real write but no model change.
    if (!status.ok() || it == inodes_.end()) return status;
    Inode& file = it->second;
    // Writing past the end fills the gap with NULs. For example, 3 bytes at offset 5 of a 2-byte
    // file give an 8-byte file and a write end of 8, which is later offered as a cut point.
    const std::size_t end = static_cast<std::size_t>(offset) + bytes.size();
    if (file.bytes.size() < end) file.bytes.resize(end, '\0');
    file.bytes.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    file.dirty = true;
    file.writeEnds.insert(end);
    return status;
}

// A file sync makes its bytes durable but not its name. A new file's Create step stays pending
// until its folder or the whole file system is synced.
Status CrashFileSystem::syncedFile(const std::string& path, int inode, File& real) {
    MutexLock lock(mutex_);
    if (Status cut = step("sync", path); !cut.ok()) return cut;
    Status status = noDiskWait(real);
    auto it = inodes_.find(inode);
    if (status.ok() && it != inodes_.end()) {
        Inode& file = it->second;
        file.durable = file.bytes;
        file.dirty = file.truncated = false;
        file.writeEnds.clear();
    }
    return status;
}

// Makes durable the pending steps whose name, or rename target, lies directly in this folder, plus
// the earlier steps on the same names. An untracked folder changes nothing.
Status CrashFileSystem::syncedFolder(const std::string& path, File& real) {
    MutexLock lock(mutex_);
    if (Status cut = step("sync folder", path); !cut.ok()) return cut;
    Status status = noDiskWait(real);
    std::string folder;
    if (!status.ok() || !tracked(path, folder)) return status;
    std::vector<bool> inFolder(pending_.size());
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const NameStep& s = pending_[i];
        inFolder[i] = parentOf(s.path) == folder ||
                      (s.kind == NameStep::Kind::Rename && parentOf(s.to) == folder);
    }
    makeNamesDurable(inFolder);
    return status;
}

// Everything becomes durable: all pending name steps and every inode's bytes.
Status CrashFileSystem::syncedAll(const std::string& path, File& real) {
    MutexLock lock(mutex_);
    if (Status cut = step("sync file system", path); !cut.ok()) return cut;
    Status status = noDiskWait(real);
    if (!status.ok()) return status;
    makeNamesDurable(std::vector<bool>(pending_.size(), true));
    for (auto& [number, file] : inodes_) {
        file.durable = file.bytes;
        file.dirty = file.truncated = false;
        file.writeEnds.clear();
    }
    return status;
}

// Opening counts as a step only when it changes something: a truncating open, or an append open
// that creates the file. The cut is checked before the real open. A new writable file gets a fresh
// inode with the requested permissions minus the group and other write bits, plus a Create step.
// Truncating a non-empty known file empties its model bytes and marks it truncated.
Status CrashFileSystem::open(const std::string& path, OpenMode mode, mode_t permissions,
                             std::unique_ptr<File>& file) {
    std::string relative;
    // Paths outside root pass straight through, untracked and never cut.
    if (!tracked(path, relative)) return real_->open(path, mode, permissions, file);
    MutexLock lock(mutex_);
    auto known = live_.find(relative);
    const bool exists = known != live_.end() && !known->second.folder;
    const bool writes = mode == OpenMode::Truncate || mode == OpenMode::Append;
    const bool changes = mode == OpenMode::Truncate || (mode == OpenMode::Append && !exists);
    if (changes) {
        if (Status cut = step(exists ? "truncate" : "create", path); !cut.ok()) return cut;
    }
    std::unique_ptr<File> real;
    if (Status opened = real_->open(path, mode, permissions, real); !opened.ok()) return opened;
    // A folder, or a read of a name the model does not hold, gets inode -1.
    int inode = exists ? known->second.inode : -1;
    if (writes && !exists) {
        inode = nextInode_++;
        inodes_[inode].permissions = permissions & ~mode_t(022);  // the usual umask
        record({NameStep::Kind::Create, relative, {}, inode});
    } else if (mode == OpenMode::Truncate && !inodes_[inode].bytes.empty()) {
        Inode& emptied = inodes_[inode];
        emptied.bytes.clear();
        emptied.dirty = emptied.truncated = true;
        emptied.writeEnds.clear();
    }
    file = std::make_unique<CrashFile>(*this, path, inode, mode == OpenMode::Append,
                                       mode == OpenMode::Folder, std::move(real));
    return {};
}

Status CrashFileSystem::rename(const std::string& from, const std::string& to) {
    std::string source, target;
    // A rename with either end outside root is passed on without a step or a record.
    if (!tracked(from, source) || !tracked(to, target)) return real_->rename(from, to);
    MutexLock lock(mutex_);
    if (Status cut = step("rename", from); !cut.ok()) return cut;
    if (Status renamed = real_->rename(from, to); !renamed.ok()) return renamed;
    record({NameStep::Kind::Rename, source, target, -1});
    return {};
}

Status CrashFileSystem::unlink(const std::string& path) {
    std::string relative;
    if (!tracked(path, relative)) return real_->unlink(path);
    MutexLock lock(mutex_);
    if (Status cut = step("unlink", path); !cut.ok()) return cut;
    if (Status unlinked = real_->unlink(path); !unlinked.ok()) return unlinked;
    record({NameStep::Kind::Unlink, relative, {}, -1});
    return {};
}

Status CrashFileSystem::remove(const std::string& path) {
    std::string relative;
    if (!tracked(path, relative)) return real_->remove(path);
    MutexLock lock(mutex_);
    if (Status cut = step("remove", path); !cut.ok()) return cut;
    auto known = live_.find(relative);
    // Whether a folder or a file was removed is read from the live names before the removal erases
    // the entry.
    const bool folder = known != live_.end() && known->second.folder;
    if (Status removed = real_->remove(path); !removed.ok()) return removed;
    record({folder ? NameStep::Kind::RemoveFolder : NameStep::Kind::Unlink, relative, {}, -1});
    return {};
}

// Listing and stat read the real disk and are not steps.
Status CrashFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
    return real_->list(folder, names);
}

Status CrashFileSystem::stat(const std::string& path, Links links, FileInfo& info) {
    return real_->stat(path, links, info);
}

Status CrashFileSystem::createFolder(const std::string& path, mode_t permissions) {
    std::string relative;
    if (!tracked(path, relative)) return real_->createFolder(path, permissions);
    MutexLock lock(mutex_);
    if (Status cut = step("create folder", path); !cut.ok()) return cut;
    if (Status created = real_->createFolder(path, permissions); !created.ok()) return created;
    record({NameStep::Kind::CreateFolder, relative, {}, -1});
    return {};
}

Status CrashFileSystem::setPermissions(const std::string& path, mode_t permissions) {
    // Permission changes are not steps. The model follows only a successful change on a known
    // file.
    Status status = real_->setPermissions(path, permissions);
    std::string relative;
    if (!status.ok() || !tracked(path, relative)) return status;
    MutexLock lock(mutex_);
    auto known = live_.find(relative);
    if (known != live_.end() && !known->second.folder)
        inodes_[known->second.inode].permissions = permissions;
    return status;
}

void CrashFileSystem::permissionsSet(int inode, mode_t permissions) {
    MutexLock lock(mutex_);
    auto it = inodes_.find(inode);
    if (it != inodes_.end()) it->second.permissions = permissions;
}

// Lists the contents a cut may leave in one file. kept is the length of the prefix shared by the
// durable and current bytes, or 0 after a truncation. Offered without duplicates: the current
// bytes, the old durable bytes, empty after a truncation, each prefix ending at a recorded write
// end past kept, and the current length with everything after kept zeroed. For example, durable
// "ab", current "abXYZ" and write ends {3, 5} give "abXYZ", "ab", "abX", and "ab" followed by 3
// NULs.
std::vector<std::pair<std::string, std::string>> CrashFileSystem::byteChoices(
    const Inode& inode) const {
    // The bytes that reached the disk are kept unless the file was emptied since.
    std::size_t kept = 0;
    if (!inode.truncated) {
        while (kept < inode.durable.size() && kept < inode.bytes.size() &&
               inode.durable[kept] == inode.bytes[kept])
            ++kept;
    }
    std::vector<std::pair<std::string, std::string>> choices;
    // Only the first choice with given bytes keeps its description.
    auto add = [&](std::string bytes, std::string what) {
        for (const auto& [known, unused] : choices) {
            if (known == bytes) return;
        }
        choices.emplace_back(std::move(bytes), std::move(what));
    };
    add(inode.bytes, "whole");
    add(inode.durable, "its old " + std::to_string(inode.durable.size()) + " bytes");
    if (inode.truncated) add({}, "empty");
    for (std::size_t end : inode.writeEnds) {
        if (end > kept && end < inode.bytes.size())
            add(inode.bytes.substr(0, end), "its first " + std::to_string(end) + " bytes");
    }
    if (inode.bytes.size() > kept) {
        add(inode.bytes.substr(0, kept) + std::string(inode.bytes.size() - kept, '\0'),
            std::to_string(inode.bytes.size() - kept) + " NUL bytes from byte " +
                std::to_string(kept));
    }
    return choices;
}

// Lists possible crash states: which pending name steps survive, and which byte choice each dirty,
// named file takes. When the full count stays within limit, every combination is returned.
// Otherwise limit states are drawn with std::mt19937 seeded by seed, so a seed reproduces its draw
// for the same model.
std::vector<CrashFileSystem::CrashState> CrashFileSystem::crashStates(std::size_t limit,
                                                                      std::uint32_t seed) const {
    MutexLock lock(mutex_);
    const std::size_t n = pending_.size();
    // The name steps each step needs kept before it: the earlier ones on the same names.
    std::vector<std::vector<std::size_t>> needs(n);
    // needs[j] lists the earlier steps that must survive if step j does.
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<bool> alone(n);
        alone[j] = true;
        const std::vector<bool> closed = earlierOnSameNames(alone);
        for (std::size_t i = 0; i < j; ++i) {
            if (closed[i]) needs[j].push_back(i);
        }
    }
    auto allowed = [&](const std::vector<bool>& kept, std::size_t j) {
        for (std::size_t i : needs[j]) {
            if (!kept[i]) return false;
        }
        return true;
    };

    // The files whose bytes a cut may change, with the choices for each.
    std::set<int> named;
    // Only files that have a durable or pending name are varied. Inodes with no name at all are
    // skipped.
    for (const auto& [path, entry] : durable_) named.insert(entry.inode);
    for (const NameStep& s : pending_) named.insert(s.inode);
    std::vector<std::pair<int, std::vector<std::pair<std::string, std::string>>>> files;
    for (const auto& [number, inode] : inodes_) {
        if (inode.dirty && named.contains(number)) files.emplace_back(number, byteChoices(inode));
    }
    auto make = [&](const std::vector<bool>& kept, const std::vector<std::size_t>& choice)
                    REQUIRES(mutex_) {
                        CrashState state{kept, {}, {}};
                        for (std::size_t i = 0; i < n; ++i) {
                            if (!kept[i]) state.description += "lost: " + pending_[i].text() + "; ";
                        }
                        // The bytes are told for the files the state keeps, under the names it
                        // gives them.
                        Names after = durable_;
                        for (std::size_t i = 0; i < n; ++i) {
                            if (kept[i]) apply(after, pending_[i]);
                        }
                        std::map<int, std::string> pathOf;
                        for (const auto& [path, entry] : after) pathOf[entry.inode] = path;
                        for (std::size_t f = 0; f < files.size(); ++f) {
                            const auto& [bytes, what] = files[f].second[choice[f]];
                            state.bytes[files[f].first] = bytes;
                            if (pathOf.contains(files[f].first))
                                state.description += pathOf[files[f].first] + ": " + what + "; ";
                        }
                        return state;
                    };

    // Every choice of name steps, while there are not too many.
    std::vector<std::vector<bool>> subsets;
    std::vector<bool> kept(n);
    auto enumerate = [&](auto& self, std::size_t i) -> void {
        // No more subsets are added once more than limit are held. Keeping a step is tried only
        // when every step it needs is already kept.
        if (subsets.size() > limit) return;
        if (i == n) {
            subsets.push_back(kept);
            return;
        }
        kept[i] = false;
        self(self, i + 1);
        if (allowed(kept, i)) {
            kept[i] = true;
            self(self, i + 1);
            kept[i] = false;
        }
    };
    enumerate(enumerate, 0);
    std::size_t total = subsets.size();
    // Once the running product of subsets and choice counts exceeds limit it stops growing, and
    // the code takes the sampling path.
    for (const auto& file : files) total = total > limit ? total : total * file.second.size();

    std::vector<CrashState> states;
    if (total <= limit) {
        for (const std::vector<bool>& subset : subsets) {
            std::vector<std::size_t> choice(files.size());
            for (;;) {
                states.push_back(make(subset, choice));
                std::size_t f = 0;
                while (f < files.size() && ++choice[f] == files[f].second.size()) choice[f++] = 0;
                if (f == files.size()) break;
            }
        }
        return states;
    }
    std::mt19937 random(seed);
    for (std::size_t s = 0; s < limit; ++s) {
        std::vector<bool> drawn(n);
        // A step is drawn as kept with probability one half, and only when all the steps it needs
        // were drawn as kept.
        for (std::size_t i = 0; i < n; ++i) drawn[i] = allowed(drawn, i) && (random() & 1) != 0;
        std::vector<std::size_t> choice(files.size());
        for (std::size_t f = 0; f < files.size(); ++f)
            choice[f] = random() % files[f].second.size();
        states.push_back(make(drawn, choice));
    }
    return states;
}

void CrashFileSystem::restart(const CrashState& state) {
    MutexLock lock(mutex_);
    // The chosen state replaces the root's contents and becomes the new durable baseline. scan
    // resets the steps and the cut.
    write(state, root_);
    scan();
}

void CrashFileSystem::writeState(const CrashState& state, const std::string& folder) const {
    MutexLock lock(mutex_);
    write(state, folder);
}

// Builds the names from durable_ plus the kept pending steps, empties folder and recreates those
// names in it. A file without a byte choice in the state gets its durable bytes, and each file
// gets its model permissions.
void CrashFileSystem::write(const CrashState& state, const std::string& folder) const {
    Names names = durable_;
    for (std::size_t i = 0; i < pending_.size() && i < state.keptNameSteps.size(); ++i) {
        if (state.keptNameSteps[i]) apply(names, pending_[i]);
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
    // A folder's name sorts before the names in it.
    for (const auto& [path, entry] : names) {
        const std::filesystem::path full = std::filesystem::path(folder) / path;
        if (entry.folder) {
            std::filesystem::create_directory(full, ec);
            continue;
        }
        const Inode& inode = inodes_.at(entry.inode);
        auto chosen = state.bytes.find(entry.inode);
        const std::string& bytes = chosen != state.bytes.end() ? chosen->second : inode.durable;
        std::ofstream(full, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::permissions(full, static_cast<std::filesystem::perms>(inode.permissions),
                                     ec);
    }
}
