/*
 * Maps stored mode numbers to modes and labels and back; any value or label it does not know reads
 * as Default.
 */
#include "engine/config/DistributionMode.h"

DistributionMode effectiveDistributionMode(std::uint32_t stored) {
    // CustomField is 5, so 6 and above act as Default.
    return stored <= static_cast<std::uint32_t>(DistributionMode::CustomField)
               ? static_cast<DistributionMode>(stored)
               : DistributionMode::Default;
}

std::string_view distributionModeLabel(std::uint32_t stored) {
    return distributionModeLabel(effectiveDistributionMode(stored));
}

// Exact, case-sensitive match: "TO/CC/BCC Header" gives 2, and "to/cc/bcc header" gives 0.
std::uint32_t distributionModeFromLabel(std::string_view label) {
    for (const DistributionModeLabel& entry : kDistributionModes) {
        if (entry.label == label) return static_cast<std::uint32_t>(entry.mode);
    }
    return static_cast<std::uint32_t>(DistributionMode::Default);
}
