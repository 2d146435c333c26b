// MailboxEditControlIds: the control ids (object names) of the mailbox editor (CTabMailboxEdit).
// The widget tests find controls by these names. Constants; any thread.
#pragma once

namespace MailboxEditIds {
inline constexpr int kDeleteAfterDownload = 1029;
inline constexpr int kEnabled = 1030;
inline constexpr int kRecipient = 1031;
inline constexpr int kAlternateRecipient = 1032;
inline constexpr int kServer = 1033;
inline constexpr int kMailbox = 1034;
inline constexpr int kPassword = 1035;
inline constexpr int kMaxSize = 1036;
inline constexpr int kDistributionMode = 1037;
}  // namespace MailboxEditIds
