// FailedRequeue: sends mail filed under FAILED again, once its cause is fixed (a recipient the
// office server refused has been added there, say), by moving its pairs back into RCV.
//
// A pair keeps its name when that is free; otherwise it is given the next queue number of its
// mailbox (the queue counter, as a download draws one) whose name is free. A name is free when no
// file of it is in RCV (message, recipients, ids or partial file), XMT or FAILED, so neither the
// move nor the pair's later filing replaces anything. The recipient file is moved first, so an
// upload pass sees the pair only once it is whole; a pair stopped between its two moves is
// moved on under its own name when it is requeued again. Each move is recorded on the road; the
// caller makes the moves durable (makeDurable) once it has moved all it had to.
//
// The caller holds the work folder (velquorin-config under its lock; the desktop program between
// its passes), so no download draws a number and no upload pass runs meanwhile.
#pragma once

#include <string>
#include <vector>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

class RoadRecorder;

namespace FailedRequeue {

struct Moved {
    std::string from;  // the base name in FAILED
    std::string to;    // the base name in RCV; empty when nothing was moved
    Status status;     // why not, when not
};

// The base names of the pairs in FAILED (a message file "<base>.rcv"), sorted.
std::vector<std::string> failedPairs(const WorkFolder& folder);

// Moves one pair of FAILED (by base name, or as "FAILED/0-3.rcv") back into RCV. A pair that is
// not in FAILED is an I/O error ENOENT naming its message file.
Moved requeue(const WorkFolder& folder, const std::string& pair, RoadRecorder* road);

// Waits until the moves made are on the disk, so that a power cut cannot put a pair back into
// FAILED after the caller said it was requeued. The failure names the folder not synced.
Status makeDurable(const WorkFolder& folder);

}  // namespace FailedRequeue
