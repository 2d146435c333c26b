// ConfigTomlSchema: the key names of the readable configuration document and the rules both
// its writer and its reader follow, kept in one place.
//
// The document has one table `connection` (connection and schedule), an array `mailboxes` and an
// array `distribution`, both in slot order. Constants only; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/config/ConfigTime.h"

namespace ConfigTomlSchema {

inline constexpr std::string_view kConnection = "connection";
inline constexpr std::string_view kMailboxes = "mailboxes";
inline constexpr std::string_view kDistribution = "distribution";

// Text fields that are not valid UTF-8 (bytes of an older single-byte code page) are written as
// an inline table { bytes = "<hex>" } so that every byte survives.
inline constexpr std::string_view kBytesKey = "bytes";
// An interval that is not exactly a valid whole-second time of day is written as an inline table
// { value = <days>, status = <n> } so that it survives unchanged.
inline constexpr std::string_view kIntervalValueKey = "value";
inline constexpr std::string_view kIntervalStatusKey = "status";

// The labels of `connection.type`, indexed by the stored value.
inline constexpr std::array<std::string_view, 3> kConnectionTypes = {"dialup", "manual", "lan"};

// The largest `max_size` the dialog's eight-digit box can hold.
inline constexpr std::int64_t kMaxSizeLimit = 99999999;

inline constexpr std::string_view kMaskedPassword = "********";

// The interval as "HH:MM:SS" when it is exactly what ConfigTime::fromHms gives for its time of
// day; nothing otherwise (an invalid status, a date part, fractions of a second).
std::optional<std::array<int, 3>> canonicalHms(const ConfigTime& time);

// Whether `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace ConfigTomlSchema
