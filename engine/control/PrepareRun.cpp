#include "engine/control/PrepareRun.h"

#include <string>
#include <vector>

#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "engine/spool/Spool.h"

namespace {

// From before any mail is written, a write the spool's disk loses fails the spool's next sync,
// even when another program's sync hears of it first; and the log tells once where each file
// has to be synced on its own.
void watchSpoolDisk(const WorkFolder& folder, ActivityLog& log) {
    FileSystem& files = folder.fileSystem();
    const std::string rcv = folder.folder(WorkFolder::Folder::Rcv);
    std::vector<std::string> written = {folder.root().empty() ? "." : folder.root()};  // stores
    for (WorkFolder::Folder spool : WorkFolder::kFoldersInCreationOrder)
        written.push_back(folder.folder(spool));
    for (const std::string& each : written) {
        if (Status watched = files.watchForLostWrites(each); !watched.ok())
            log.WritePop3Log(
                "POP3", "", "",
                "Unable to watch the spool's disk for lost writes: " + watched.toString());
    }
    const FileSystem::Durability durability = files.durabilityOf(rcv);
    if (durability.way == FileSystem::Durability::Way::SyncEachFile)
        log.WritePop3Log("POP3", "", "", "Spool file system: " + durability.text());
}

}  // namespace

Status prepareRun(const WorkFolder& folder, ActivityLog& log, ConfigRecord& config) {
    Spool(folder).createFolders();
    watchSpoolDisk(folder, log);
    if (SettingsSave moved = Settings::migrateOlderFiles(folder); !moved.ok())
        log.WritePop3Log("POP3", "", "",
                         "Unable to move the settings of an earlier version: " + moved.text());
    return loadConfig(folder, config);
}
