// ConfigReadFailure: the one message both server programs give when the work folder has no
// usable configuration. Call it right after loadConfig failed, before anything else can change
// errno. Any thread.
#pragma once

#include <string>

#include "engine/files/WorkFolder.h"

// "no configuration: cannot read /srv/gw/VLQRIN.CFG: No such file or directory (write one with
// velquorin-config import FILE)"; the reason comes from errno.
std::string configReadFailure(const WorkFolder& folder);
