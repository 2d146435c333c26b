// DistributionMode: how a mailbox's messages find their local recipients, with the label the
// configuration dialog and the TOML document show for each mode.
//
// The labels exist only in kDistributionModes, listed in the dialog's order; the stored numbers
// follow another order, and both are read from that one table. Constants and pure functions, any
// thread.
#pragma once

#include <array>
#include <cstddef>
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

struct DistributionModeLabel {
    DistributionMode mode;
    std::string_view label;
};

// Every mode once, in the order the dialog lists them.
inline constexpr std::array<DistributionModeLabel, 6> kDistributionModes = {{
    {DistributionMode::Default, "Default"},
    {DistributionMode::ReceivedHeader, "Received Header"},
    {DistributionMode::ReceivedHeaderUseList, "Received Header (Use List)"},
    {DistributionMode::SecondReceivedHeader, "Second Received Header"},
    {DistributionMode::ToCcBccHeader, "TO/CC/BCC Header"},
    {DistributionMode::CustomField, "Custom Field"},
}};

// The labels alone, in the dialog's order.
inline constexpr std::array<std::string_view, kDistributionModes.size()> kDistributionModeLabels =
    [] {
        std::array<std::string_view, kDistributionModes.size()> labels{};
        for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = kDistributionModes[i].label;
        return labels;
    }();

constexpr std::string_view distributionModeLabel(DistributionMode mode) {
    for (const DistributionModeLabel& entry : kDistributionModes) {
        if (entry.mode == mode) return entry.label;
    }
    return kDistributionModes[0].label;
}

// The mode a stored value acts as: any value outside 1..5 acts as Default.
DistributionMode effectiveDistributionMode(std::uint32_t stored);
// The label of the mode a stored value acts as ("Default" for a value outside 1..5).
std::string_view distributionModeLabel(std::uint32_t stored);
// The stored value of a label (exact match); 0 (Default) for any other text.
std::uint32_t distributionModeFromLabel(std::string_view label);
