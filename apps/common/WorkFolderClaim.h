// WorkFolderClaim: how both server programs take the work folder's lock (WorkFolderLock) before
// they touch the folder, and what they say when another gateway holds it. Any thread.
#pragma once

#include <ostream>
#include <string_view>

#include "engine/files/WorkFolderLock.h"

// The exit status of a program that found its work folder held by another gateway.
inline constexpr int kWorkFolderInUse = 3;

// Takes `lock` for `program`. True when the program may go on: it holds the folder now, or the
// lock file cannot be used at all (told on `err` with its reason, unless the folder itself is
// missing, which the program reports its own way): a broken lock file must not stop the gateway.
// False, after "<program>: the work folder DIR is in use by velquorind (process 1234)" on `err`,
// when another gateway holds the folder.
bool claimWorkFolder(WorkFolderLock& lock, std::string_view program, std::ostream& err);
