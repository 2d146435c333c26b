// ServiceHealth: the health the service reports (status line, metrics), read when asked: the
// engine's health state file, with the spool as it is now (the file has it as of the last pass).
// A state file that cannot be read gives the spool alone; the engine rebuilds the file at its
// next session and says so.
//
// Any thread; the folder may change meanwhile.
#pragma once

#include "engine/files/WorkFolder.h"
#include "engine/health/HealthState.h"

HealthState serviceHealth(const WorkFolder& folder);
