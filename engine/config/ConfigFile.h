// ConfigFile: reading and writing VLQRIN.CFG, the configuration record of the work folder.
//
// The file is the record's byte image with every 0x0A stored as 0x0D 0x0A (TextMode); it has no
// header and no checksum. Files are created readable by their owner only (they hold passwords).
// All access goes through the work folder's FileSystem. Called on the user-interface thread: the
// main window loads at start-up and at each Start, the configuration dialog loads for editing and
// is the only writer.
#pragma once

#include "engine/config/ConfigRecord.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// Zero-fills `record`, then reads up to 142628 record bytes of VLQRIN.CFG; a short file leaves
// the tail zero, bytes beyond the record are ignored. An I/O error (and an all-zero record) when
// the file cannot be opened for update: missing, unreadable or read-only.
Status loadConfig(const WorkFolder& folder, ConfigRecord& record);

// The configuration dialog's load: as loadConfig, but a file that cannot be opened gives
// ConfigRecord::defaults().
void loadConfigForEdit(const WorkFolder& folder, ConfigRecord& record);

// Replaces VLQRIN.BAK by the current VLQRIN.CFG (failures there are ignored: there may be no
// configuration yet), then writes the record to a new VLQRIN.CFG. An I/O error when the new file
// cannot be created or not every byte could be written; the previous configuration then survives
// as VLQRIN.BAK.
Status saveConfig(const WorkFolder& folder, const ConfigRecord& record);
