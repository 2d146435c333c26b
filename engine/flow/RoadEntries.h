// RoadEntries: the road journal's record of a queued message, taken from its header and what the
// download session decided. Pure functions; called on the POP3 worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/flow/DistributeRecipients.h"
#include "engine/log/RoadRecorder.h"
#include "engine/spool/QueueWriter.h"

class VqHeaders;

namespace RoadEntries {

struct QueuedMessage {
    std::string_view pair;  // the base name, "0-12"
    std::string_view server;
    std::string_view mailbox;
    std::string_view sender;
    std::int64_t size = -1;
    QueueWriter::Warning warning = QueueWriter::Warning::None;
    std::uint32_t distributionMode = 0;
};

RoadQueued queued(VqHeaders& headers, const QueuedMessage& message,
                  const DistributionResult& distribution);

}  // namespace RoadEntries
