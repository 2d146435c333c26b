// CTrayIcon: the gateway's icon in the desktop's notification area, with a tooltip that always
// shows the latest state of the gateway.
//
// Create adds the icon when the desktop has a notification area and the owner exists (`enabled`
// says whether it did); without one every tooltip change is skipped. Clicks reach the owner as
// the callback message (icon id, mouse message); HandleNotification turns a double click (515)
// into a request to show the main window. User-interface thread only: the main window hands
// tooltip changes of worker threads over to that thread.
//
// While an alert condition of the gateway's health is active the icon shows its error form
// (SetAlerting), and a balloon tells when one begins or ends (ShowBalloon).
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

#include "engine/control/GatewayHost.h"

class QSystemTrayIcon;

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned kLeftButtonDoubleClick = 515;
    static constexpr unsigned kLeftButtonUp = 514;
    static constexpr int kMaxTooltip = 127;

    CTrayIcon();
    ~CTrayIcon() override;  // removes the icon

    // `available` is whether the desktop offers a notification area.
    bool Create(GatewayHost* owner, GatewayHost::Message callbackMessage, const QString& tooltip,
                const QIcon& icon, unsigned iconId, bool available);
    bool ChangeTooltip(const QString& text);
    // A balloon message from the icon: an error one for an alert, an information one otherwise.
    bool ShowBalloon(const QString& title, const QString& text, bool error);
    // The error form of the icon while `alerting`, the normal one otherwise.
    void SetAlerting(bool alerting);
    void Remove();
    // 1 for every notification of this icon, 0 for another icon's.
    int HandleNotification(unsigned iconId, unsigned mouseMessage);

    bool enabled() const { return enabled_; }
    // The tooltip the icon shows now (empty when there is no icon).
    QString tooltip() const { return enabled_ ? tooltip_ : QString(); }
    bool alerting() const { return alerting_; }
    // The last balloon's text (empty when there was none), for tests and the window.
    QString lastBalloon() const { return lastBalloon_; }

signals:
    // A double click asks for the main window (sent, not posted: handled before this returns).
    void showMainRequested();

private:
    bool enabled_ = false;
    GatewayHost* owner_ = nullptr;
    GatewayHost::Message callbackMessage_ = GatewayHost::Message::TrayNotify;
    unsigned iconId_ = 0;
    QString tooltip_;
    QIcon normalIcon_;
    bool alerting_ = false;
    QString lastBalloon_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};
