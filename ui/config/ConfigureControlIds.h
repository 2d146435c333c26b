// ConfigureControlIds: the control ids (object names) of the configuration dialog and its
// pages. The widget tests find controls by these names. Constants; any thread.
#pragma once

namespace ConfigureIds {
inline constexpr int kTabs = 1008;
inline constexpr int kSave = 1009;
inline constexpr int kExit = 1010;
}  // namespace ConfigureIds

// The "Connection" page. The three options' ids follow the stored ConnectionType values.
namespace ConnectionPageIds {
inline constexpr int kDialup = 1019;
inline constexpr int kManualDialer = 1020;
inline constexpr int kLan = 1021;
inline constexpr int kCheckInterval = 1025;
inline constexpr int kDialupEntry = 1026;
inline constexpr int kSmtpServer = 1027;
inline constexpr int kDialupUser = 1028;
inline constexpr int kRetryInterval = 1029;
inline constexpr int kDialupPassword = 1030;
}  // namespace ConnectionPageIds

// The "Pop3 Mailboxes" page.
namespace MailboxPageIds {
inline constexpr int kList = 1011;
inline constexpr int kAdd = 1012;
inline constexpr int kEdit = 1013;
inline constexpr int kDelete = 1014;
inline constexpr int kUp = 1015;
inline constexpr int kDown = 1016;
}  // namespace MailboxPageIds

// The "Distribution List" page.
namespace DistributionPageIds {
inline constexpr int kList = 1015;
inline constexpr int kAdd = 1016;
inline constexpr int kEdit = 1017;
inline constexpr int kDelete = 1018;
}  // namespace DistributionPageIds
