// ConfigReadFailure: the one message both server programs give when the work folder has no
// usable configuration, built from the Status loadConfig returned. Any thread.
#pragma once

#include <string>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

// "no configuration: cannot read /srv/gw/VLQRIN.CFG: No such file or directory (write one with
// velquorin-config import FILE)"; the reason is the one `failure` carries.
std::string configReadFailure(const WorkFolder& folder, const Status& failure);
