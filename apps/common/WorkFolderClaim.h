// WorkFolderClaim: how both server programs take the work folder's lock (WorkFolderLock) before
// they touch the folder, and what they say when another gateway holds it. Any thread.
#pragma once

#include <ostream>
#include <string_view>

#include "engine/files/WorkFolderLock.h"

// The exit status of a program that found its work folder held by another gateway, or could not
// lock it.
inline constexpr int kWorkFolderInUse = 3;

// Takes `lock` for `program`. True when the program may go on: it holds the folder now, or the
// folder itself is missing (the program reports that its own way). False, after "<program>: the
// work folder DIR is in use by velquorind (process 1234)" on `err`, when another gateway holds
// the folder, or after "<program>: cannot lock the work folder: <reason>" when the lock cannot be
// taken at all: two gateways that each went on without it would deliver every message twice.
bool claimWorkFolder(WorkFolderLock& lock, std::string_view program, std::ostream& err);
