// MainWindowControlIds: the control ids (object names) of the main window. They are the numbers
// the engine already uses for the window's buttons, status lines and activity lists, so the
// window, the engine and the widget tests cannot disagree. Constants; any thread.
#pragma once

#include "engine/control/GatewayHost.h"

namespace MainWindowIds {
inline constexpr int kPop3ActivityList = static_cast<int>(GatewayHost::ActivityListId::Pop3);
inline constexpr int kConfigure = static_cast<int>(GatewayHost::Button::Configure);
inline constexpr int kExit = static_cast<int>(GatewayHost::Button::Exit);
inline constexpr int kStartStop = static_cast<int>(GatewayHost::Button::StartStop);
inline constexpr int kPop3Status = static_cast<int>(GatewayHost::StatusLine::Pop3);
inline constexpr int kDownloadNow = static_cast<int>(GatewayHost::Button::DownloadNow);
inline constexpr int kSmtpStatus = static_cast<int>(GatewayHost::StatusLine::Smtp);
inline constexpr int kSmtpActivityList = static_cast<int>(GatewayHost::ActivityListId::Smtp);
// The window's own: the line naming the mailboxes that need sign-in.
inline constexpr int kNeedsSignIn = 1090;
// The caption of the lower activity list.
inline constexpr int kSmtpActivityCaption = 1091;
}  // namespace MainWindowIds
