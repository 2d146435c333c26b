// How often the spool's batches are made durable: the pairs a download session publishes and the
// moves an upload pass files. A power cut takes back at most this much of either; a shorter one
// costs a sync of the file system more often.
#pragma once

#include <chrono>

inline constexpr std::chrono::seconds kSpoolSyncInterval{1};
