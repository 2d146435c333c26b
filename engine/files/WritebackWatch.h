// WritebackWatch: the syncs of whole file systems (syncfs) for one FileSystem, through one
// descriptor per file system that stays open for the FileSystem's life; and how each of those file
// systems is made durable (FileSystem::durabilityOf), found out once.
//
// Linux tells of a write that never reached the disk (a failed writeback) once to each open file
// description, at its next sync, and only of failures after it was opened, unless nobody had heard
// of the failure yet. A descriptor opened for each sync therefore misses a failure that another
// program's sync heard of first. So the descriptor of a file system is opened at its first use
// (or when a run starts, through watch) and kept. Several folders share it, so the watch counts
// the lost writes it has heard of and remembers how many each folder's syncs were told of: a sync
// of a folder fails while a loss was heard of that this folder was not told of yet, whichever
// sync heard of it. A folder is told of the losses heard of after it was watched, or after its
// first sync if it was not: a run watches its folders before it writes to them. Two writers that
// sync the same folder at once share what it is told: only one of them hears of a loss.
//
// Safe from several threads; syncs of one file system wait for each other. The kept descriptor
// holds the file system busy: it cannot be unmounted while its FileSystem lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/files/FileSystem.h"
#include "engine/files/Status.h"
#include "platform/Mutex.h"

class WritebackWatch {
public:
    // `files` opens the kept descriptors and must outlive the watch.
    explicit WritebackWatch(FileSystem& files);
    ~WritebackWatch();
    WritebackWatch(const WritebackWatch&) = delete;
    WritebackWatch& operator=(const WritebackWatch&) = delete;

    // Opens, once, the descriptor of the file system that holds `folder`: writes lost there from
    // now on make the next sync of `folder` fail.
    Status watch(const std::string& folder) EXCLUDES(mutex_);
    // How the file system that holds `folder` is made durable, as durabilityOf found it when the
    // file system was first watched.
    Status durability(const std::string& folder, FileSystem::Durability& found) EXCLUDES(mutex_);
    // Waits until everything written to the file system that holds `folder` is on the disk;
    // fails, naming `folder`, when this sync or another one heard of a lost write that `folder`
    // was not told of yet. Watches the file system first if need be.
    Status sync(const std::string& folder) EXCLUDES(mutex_);

private:
    struct KeptFileSystem;

    // The kept descriptor of the file system that holds `folder`, opened when it is new.
    Status find(const std::string& folder, std::shared_ptr<KeptFileSystem>& kept) EXCLUDES(mutex_);

    FileSystem& files_;
    Mutex mutex_;
    // by the device number of the file system
    std::map<std::uint64_t, std::shared_ptr<KeptFileSystem>> fileSystems_ GUARDED_BY(mutex_);
};
