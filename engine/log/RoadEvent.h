// RoadEvent: one line of the road journal, as RoadJournal writes it and MessageTrace reads it
// back: the JSON form of the RoadRecorder records. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/log/RoadRecorder.h"

struct RoadRequeued {
    std::string from;
    std::string to;
};

struct RoadEvent {
    std::string time;  // "2026-12-05 09:30:01", local
    std::variant<RoadQueued, RoadDelivery, RoadRequeued, RoadLogged> record;

    // The line without its LF.
    std::string toLine() const;
    // Nothing for a line that is not a whole event (a line cut by a crash, say, or a "logged"
    // one with a span that is not a file name, an offset and a length).
    static std::optional<RoadEvent> fromLine(std::string_view line);
};
