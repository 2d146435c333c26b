// ServiceHealth: the health the service reports (status line, metrics), read when asked.
//
// For now it holds what the work folder shows by itself: the messages waiting in RCV and when
// the oldest of them arrived. The engine's health state file, once the service records it, is the
// source of the rest (mailboxes, deliveries, FAILED).
//
// Any thread; the folder may change meanwhile.
#pragma once

#include "engine/files/WorkFolder.h"
#include "engine/health/HealthState.h"

HealthState serviceHealth(const WorkFolder& folder);
