/*
 * Wraps one QSystemTrayIcon whose life runs from Create to Remove, with enabled_ guarding every
 * call that touches icon_. Clicks are posted to the owner as the callback message, and come back
 * through HandleNotification. The alert state is kept even while there is no icon.
 */
#include "ui/main/CTrayIcon.h"

#include <QSystemTrayIcon>

#include "ui/main/AppIcon.h"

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
    normalIcon_ = icon;
    // alerting_ may have been set before Create, so the new icon starts in the form SetAlerting
    // last chose.
    icon_ = std::make_unique<QSystemTrayIcon>(alerting_ ? AppIcon::errorIcon() : icon);
    icon_->setToolTip(tooltip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Every activation other than a double click is reported as kLeftButtonUp, and
                // HandleNotification acts only on kLeftButtonDoubleClick.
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

bool CTrayIcon::ShowBalloon(const QString& title, const QString& text, bool error) {
    if (!enabled_) return false;
    lastBalloon_ = text;
    icon_->showMessage(title, text,
                       error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
    return true;
}

void CTrayIcon::SetAlerting(bool alerting) {
    if (alerting == alerting_) return;
    // Recorded even without an icon, so a later Create still shows the right form.
    alerting_ = alerting;
    if (enabled_) icon_->setIcon(alerting ? AppIcon::errorIcon() : normalIcon_);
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
