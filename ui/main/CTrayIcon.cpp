#include "ui/main/CTrayIcon.h"

#include <QSystemTrayIcon>

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() {
    Remove();
}

bool CTrayIcon::Create(GatewayHost* owner, GatewayHost::Message callbackMessage,
                       const QString& tooltip, const QIcon& icon, unsigned iconId, bool available) {
    if (!available || owner == nullptr) return false;
    owner_ = owner;
    callbackMessage_ = callbackMessage;
    iconId_ = iconId;
    tooltip_ = tooltip.left(kMaxTooltip);
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(tooltip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                unsigned mouse =
                    reason == QSystemTrayIcon::DoubleClick ? kLeftButtonDoubleClick : kLeftButtonUp;
                if (owner_) owner_->postMessage(callbackMessage_, iconId_, mouse);
            });
    icon_->show();
    enabled_ = true;
    return enabled_;
}

bool CTrayIcon::ChangeTooltip(const QString& text) {
    if (!enabled_) return false;
    tooltip_ = text.left(kMaxTooltip);
    icon_->setToolTip(tooltip_);
    return true;
}

void CTrayIcon::Remove() {
    if (!enabled_) return;
    icon_->hide();
    icon_.reset();
    enabled_ = false;
}

int CTrayIcon::HandleNotification(unsigned iconId, unsigned mouseMessage) {
    if (iconId != iconId_) return 0;
    if (mouseMessage == kLeftButtonDoubleClick) emit showMainRequested();
    return 1;
}
