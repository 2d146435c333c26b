// WaitingPairs: the queue pairs in RCV that wait for delivery, as an upload pass finds them.
//
// A waiting pair is named by its message file: a regular file (links followed) of RCV, not hidden,
// whose name ends in ".rcv" and has more than that, and that this process was not told to skip. The
// upload pass delivers them; the spool scan of the health state counts them. Any thread; the
// folder may change meanwhile.
#pragma once

#include <functional>
#include <string>

#include "engine/files/WorkFolder.h"

// Calls `visit` with the file name (without folder) of each waiting pair, in the order the folder
// lists them, until it returns false. The names are read first, so files moved away or added
// meanwhile do not disturb the listing; each file is checked just before its visit. Nothing is
// visited when RCV cannot be read.
void forEachWaitingPair(const WorkFolder& folder,
                        const std::function<bool(const std::string& fileName)>& visit);

// Leaves the pair of RCV's `fileName` out of every later listing of this process: for a pair that
// was delivered but can be neither filed nor marked as filed on disk.
void skipWaitingPair(const WorkFolder& folder, const std::string& fileName);
