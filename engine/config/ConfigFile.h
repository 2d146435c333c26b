// ConfigFile: reading and writing VLQRIN.CFG, the configuration record of the work folder.
//
// The file is the record's byte image with every 0x0A stored as 0x0D 0x0A (TextMode); it has no
// header and no checksum. Files are created readable by their owner only (they hold passwords).
// All access goes through the work folder's FileSystem. Called on the user-interface thread: the
// main window loads at start-up and at each Start, the configuration dialog loads for editing and
// is the only writer, through Settings.
#pragma once

#include "engine/config/ConfigRecord.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// Reads the 142628 record bytes of VLQRIN.CFG into `record`; bytes beyond the record are
// ignored. An I/O error (and an all-zero record) when the file cannot be opened for update:
// missing, unreadable or read-only. A corruption (and an all-zero record) when the file ends
// before the record does, empty or cut off: its reason gives the file's size and names
// VLQRIN.BAK when there is one, so a short file never runs as an empty configuration.
Status loadConfig(const WorkFolder& folder, ConfigRecord& record);

// The configuration dialog's load: as loadConfig, but a file that cannot be opened or is damaged
// gives ConfigRecord::defaults().
void loadConfigForEdit(const WorkFolder& folder, ConfigRecord& record);

// What Settings::save writes (the only writer of VLQRIN.CFG): the bytes of the file for `record`,
// and, just before the new file replaces the current one, the backup: VLQRIN.BAK is replaced by a
// copy of the current VLQRIN.CFG (failures are ignored: there may be no configuration yet), unless
// that file is damaged (see loadConfig), which is only replaced, so that VLQRIN.BAK stays the way
// back to the last whole one. VLQRIN.CFG itself stays until the new file takes its place.
std::string configFileBytes(const ConfigRecord& record);
Status keepConfigBackup(const WorkFolder& folder);
