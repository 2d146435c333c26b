#include "engine/control/PrepareRun.h"

#include "engine/config/ConfigFile.h"
#include "engine/config/Settings.h"
#include "engine/spool/Spool.h"

Status prepareRun(const WorkFolder& folder, ActivityLog& log, ConfigRecord& config) {
    Spool(folder).createFolders();
    if (SettingsSave moved = Settings::migrateOlderFiles(folder); !moved.ok())
        log.WritePop3Log("POP3", "", "",
                         "Unable to move the settings of an earlier version: " + moved.text());
    return loadConfig(folder, config);
}
