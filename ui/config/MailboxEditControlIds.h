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
// The sign-in group (CSignInBox).
inline constexpr int kSignInMethod = 1038;
inline constexpr int kClientId = 1039;
inline constexpr int kClientSecret = 1040;
inline constexpr int kTenant = 1041;
inline constexpr int kAuthorizeUrl = 1042;
inline constexpr int kTokenUrl = 1043;
inline constexpr int kDeviceUrl = 1044;
inline constexpr int kScope = 1045;
inline constexpr int kSignInButton = 1046;
inline constexpr int kSignInNote = 1047;
inline constexpr int kSignInStatus = 1048;
inline constexpr int kSignInWithCode = 1049;
// The mailbox's own CA file (CCaFileBox).
inline constexpr int kCaFile = 1050;
}  // namespace MailboxEditIds
