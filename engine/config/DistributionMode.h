// DistributionMode: how a mailbox's messages find their local recipients, with the labels the
// configuration dialog shows for each stored value.
//
// The stored numbers do not follow the dialog's order of labels. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string_view>

enum class DistributionMode : std::uint32_t {
    Default = 0,
    ReceivedHeader = 1,
    ToCcBccHeader = 2,
    ReceivedHeaderUseList = 3,
    SecondReceivedHeader = 4,
    CustomField = 5,
};

// The mode a stored value acts as: any value outside 1..5 acts as Default.
DistributionMode effectiveDistributionMode(std::uint32_t stored);
// "Default", "Received Header", "TO/CC/BCC Header", "Received Header (Use List)",
// "Second Received Header" or "Custom Field"; "Default" for a value outside 1..5.
std::string_view distributionModeLabel(std::uint32_t stored);
// The stored value of a label (exact match); 0 for any other text.
std::uint32_t distributionModeFromLabel(std::string_view label);
