#include "apps/common/WorkFolderClaim.h"

#include <cerrno>

bool claimWorkFolder(WorkFolderLock& lock, std::string_view program, std::ostream& err) {
    switch (lock.acquire(program)) {
        case WorkFolderLock::Outcome::Taken:
            return true;
        case WorkFolderLock::Outcome::InUse:
            err << program << ": " << lock.inUseText() << "\n";
            return false;
        case WorkFolderLock::Outcome::Failed:
            // A missing folder holds nothing to deliver twice; the program says it its own way.
            if (lock.failure().errorNumber() == ENOENT) return true;
            err << program << ": cannot lock the work folder: " << lock.failure().toString()
                << "\n";
            return false;
    }
    return true;
}
