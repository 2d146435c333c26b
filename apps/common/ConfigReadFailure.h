// ConfigReadFailure: the one message both server programs give when the work folder has no
// usable configuration, built from the Status loadConfig returned. Any thread.
#pragma once

#include <string>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// "no configuration: cannot read /srv/gw/VLQRIN.CFG: No such file or directory (write one with
// velquorin-config import FILE)", or for a file that is not a whole configuration "damaged
// configuration: /srv/gw/VLQRIN.CFG: not a whole configuration: the file has 0 bytes, ...; the
// previous configuration is VLQRIN.BAK in the same folder (write a new one with velquorin-config
// import FILE)"; the reason is the one `failure` carries.
std::string configReadFailure(const WorkFolder& folder, const Status& failure);
