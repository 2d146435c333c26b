/*
 * Stamps each road record with the clock's local time, serializes it through RoadEvent, and
 * appends it as one line to the day's file in ROAD. Failures to create the folder, open the file
 * or write are ignored, so the record is lost and the caller is unaffected.
 */
#include "engine/log/RoadJournal.h"

#include <cstdio>
#include <memory>

RoadJournal::RoadJournal(WorkFolder folder, const Clock& clock)
    : folder_(std::move(folder)), clock_(clock) {}

void RoadJournal::queued(const RoadQueued& entry) {
    append(RoadEvent{{}, entry});
}

void RoadJournal::delivered(const RoadDelivery& entry) {
    append(RoadEvent{{}, entry});
}

void RoadJournal::requeued(const std::string& from, const std::string& to) {
    append(RoadEvent{{}, RoadRequeued{from, to}});
}

void RoadJournal::logged(const RoadLogged& entry) {
    append(RoadEvent{{}, entry});
}

void RoadJournal::append(RoadEvent event) {
    const LocalTime now = clock_.now();
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    event.time = time;
    const std::string line = event.toLine() + "\n";

    // The line is built before the lock, so only the file work is serialized.
    MutexLock lock(appending_);
    FileSystem& files = folder_.fileSystem();
    (void)files.createFolder(folder_.roadFolder(), 0700);  // there already, mostly
    std::unique_ptr<File> file;
    if (!files.open(folder_.roadDayFile(now), FileSystem::OpenMode::Append, 0600, file).ok()) {
        return;
    }
    (void)file->write(line);
    (void)file->close();
}
