// MailboxEditControlIds: the control ids (object names) of the mailbox editor (CTabMailboxEdit).
// The widget tests find controls by these names; the boxes of the mailbox's settings beside
// VLQRIN.CFG are named by the settings' keys instead. Constants; any thread.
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
// The sign-in group (CSignInBox); its settings' boxes, as every setting's, are named by their keys
// (CSettingBox).
inline constexpr int kSignInButton = 1046;
inline constexpr int kSignInNote = 1047;
inline constexpr int kSignInStatus = 1048;
inline constexpr int kSignInWithCode = 1049;
}  // namespace MailboxEditIds
