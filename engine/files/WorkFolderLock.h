// WorkFolderLock: one gateway per work folder.
//
// Two gateways on one folder (the service and a cron job, the desktop program and the service)
// would each download and send the same messages. Every program that runs the gateway or writes
// the folder's configuration takes this lock first and keeps it for as long as it works there.
// The lock is an exclusive lock on the open lock file (WorkFolder::lockFile), taken through the
// folder's FileSystem; it goes with the holder's descriptor, so a holder that is killed releases
// it at once and no stale file ever has to be removed by hand. The holder writes its process id
// and program name into the file, so that the one refused can say who holds the folder. The file
// itself is never removed: removing it would let a second gateway lock a new file of the same
// name while the first still holds the old one.
//
// One thread; the lock lasts until release() or the destructor.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/files/FileSystem.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

class WorkFolderLock {
public:
    enum class Outcome {
        Taken,   // this process holds the folder now
        InUse,   // another gateway holds it; holder() says which
        Failed,  // the lock file could not be opened or locked; failure() says why
    };
    // Who holds the folder, as its lock file says; processId 0 when the file does not say (yet).
    struct Holder {
        long processId = 0;
        std::string program;
    };

    explicit WorkFolderLock(WorkFolder folder);
    ~WorkFolderLock();
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;

    // Takes the lock without waiting, for `program` (the name shown to a second one).
    Outcome acquire(std::string_view program);
    // Lets the folder go; nothing when it is not held.
    void release();
    bool held() const { return file_ != nullptr; }

    // After InUse: the holder. After Failed: the reason.
    const Holder& holder() const { return holder_; }
    const Status& failure() const { return failure_; }

    // After InUse: "the work folder <root> is in use by <program> (process <pid>)", or "... in use
    // by another gateway" when the file names nobody.
    std::string inUseText() const;

    // The lock file's record of a holder: "<pid> <program>\n".
    static std::string formatHolder(long processId, std::string_view program);
    // Reads a record written by formatHolder; a Holder with processId 0 when `text` is not one.
    static Holder parseHolder(std::string_view text);

private:
    Status writeHolder(std::string_view program);
    Holder readHolder();

    const WorkFolder folder_;
    std::unique_ptr<File> file_;
    Holder holder_;
    Status failure_;
};
