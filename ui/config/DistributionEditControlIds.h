// DistributionEditControlIds: the control ids (object names) of the distribution entry editor
// (CTabDistributionEdit). The widget tests find controls by these names. Constants; any thread.
#pragma once

namespace DistributionEditIds {
inline constexpr int kReceivedEmail = 1028;
inline constexpr int kRecipient = 1029;
inline constexpr int kAlternateRecipient = 1030;
inline constexpr int kCheckFriendlyName = 1032;
inline constexpr int kFriendlyName = 1033;
}  // namespace DistributionEditIds
