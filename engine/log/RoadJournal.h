// RoadJournal: the road journal, one JSON object a line in a file a day of the work folder's ROAD
// folder ("ROAD/20261205.jsonl", local date), appended as the RoadRecorder calls come.
//
// Each line has "time" ("2026-12-05 09:30:01", local), "event" ("queued", "delivered",
// "requeued", "logged") and the fields of its record (see RoadEvent). The folder is made 0700 and
// each file 0600 (they name senders and recipients). A line is one write of a file opened for
// appending, so lines of several threads never mix; one that cannot be written is dropped.
// The clock must outlive the journal. Any thread.
#pragma once

#include <string>

#include "engine/files/WorkFolder.h"
#include "engine/log/RoadEvent.h"
#include "engine/log/RoadRecorder.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

class RoadJournal final : public RoadRecorder {
public:
    RoadJournal(WorkFolder folder, const Clock& clock);

    void queued(const RoadQueued& entry) override;
    void delivered(const RoadDelivery& entry) override;
    void requeued(const std::string& from, const std::string& to) override;
    void logged(const RoadLogged& entry) override;

private:
    void append(RoadEvent event);

    const WorkFolder folder_;
    const Clock& clock_;
    // Appends to a day file one at a time, so that two workers' lines never interleave.
    Mutex appending_;
};
