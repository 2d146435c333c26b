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
#include "engine/config/GatewaySettings.h"

namespace ConfigTomlSchema {

inline constexpr std::string_view kConnection = kConnectionGroup;
inline constexpr std::string_view kMailboxes = "mailboxes";
inline constexpr std::string_view kDistribution = "distribution";

// Text fields that are not valid UTF-8 (bytes of an older single-byte code page) are written as
// an inline table { bytes = "<hex>" } so that every byte survives.
inline constexpr std::string_view kBytesKey = "bytes";
// An interval that is not exactly a valid whole-second time of day is written as an inline table
// { value = <days>, status = <n> } so that it survives unchanged.
inline constexpr std::string_view kIntervalValueKey = "value";
inline constexpr std::string_view kIntervalStatusKey = "status";

// The keys of `connection`, in the order they are written. The keys of a mailbox and of a
// distribution entry are in the field tables (MailboxField.h, DistributionField.h).
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kDialupEntry = "dialup_entry";
inline constexpr std::string_view kDialupUser = "dialup_user";
inline constexpr std::string_view kDialupPassword = "dialup_password";
inline constexpr std::string_view kDialupDomain = "dialup_domain";
inline constexpr std::string_view kSmtpServer = "smtp_server";
inline constexpr std::string_view kCheckInterval = "check_interval";
inline constexpr std::string_view kRetryInterval = "retry_interval";

// A distribution entry's flag that the dialog derives from the friendly name; written after
// `friendly_name` only when it disagrees.
inline constexpr std::string_view kCheckFriendlyName = "check_friendly_name";

// The labels of `connection.type`, indexed by the stored value.
inline constexpr std::array<std::string_view, 3> kConnectionTypes = {"dialup", "manual", "lan"};

// The largest number a dialog box of `digits` digits can hold: `max_size` takes no more.
constexpr std::int64_t largestOfDigits(std::size_t digits) {
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < digits; ++i) largest = largest * 10 + 9;
    return largest;
}

inline constexpr std::string_view kMaskedPassword = "********";

// The interval as "HH:MM:SS" when it is exactly what ConfigTime::fromHms gives for its time of
// day; nothing otherwise (an invalid status, a date part, fractions of a second).
std::optional<std::array<int, 3>> canonicalHms(const ConfigTime& time);

}  // namespace ConfigTomlSchema
