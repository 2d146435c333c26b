#include "engine/config/DistributionMode.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 6> kLabels = {"Default",
                                                     "Received Header",
                                                     "TO/CC/BCC Header",
                                                     "Received Header (Use List)",
                                                     "Second Received Header",
                                                     "Custom Field"};
}

DistributionMode effectiveDistributionMode(std::uint32_t stored) {
    return stored <= 5 ? static_cast<DistributionMode>(stored) : DistributionMode::Default;
}

std::string_view distributionModeLabel(std::uint32_t stored) {
    return kLabels[static_cast<std::size_t>(effectiveDistributionMode(stored))];
}

std::uint32_t distributionModeFromLabel(std::string_view label) {
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        if (kLabels[i] == label) return static_cast<std::uint32_t>(i);
    }
    return 0;
}
