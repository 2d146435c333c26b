// CSignInBox: the "Sign-in" group of the mailbox editor: how the mailbox proves who it is, and
// for the OAuth2 methods the client the office registered at the provider.
//
// One box per setting of the "signin" group of the mailbox settings' table (MailboxSettings.h),
// each made from its row (CSettingBox); the client boxes show only for the OAuth2 methods, the
// tenant only for Microsoft's. A note says
// that a Gmail app password is simply a password. The "Sign in..." button stays disabled until
// the host that can run a sign-in calls setSignInAvailable(true) and connects signInRequested;
// it then reports with showSignInResult. For a Microsoft user's mailbox "Sign in with a code..."
// asks for the device-code sign-in instead (deviceSignInRequested). While a sign-in runs
// (setSignInRunning) the button reads "Cancel" and a click asks the host to give it up.
// User-interface thread only.
#pragma once

#include <QGroupBox>
#include <array>

#include "engine/config/MailboxSettings.h"

class CSettingBox;
class QFormLayout;
class QLabel;
class QPushButton;

class CSignInBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CSignInBox(const SignInSettings& settings, QWidget* parent = nullptr);

    // The settings as the boxes show them; only the method for the password method, so that
    // nothing typed for another method is kept.
    SignInSettings settings() const;
    // The box of one of the group's settings; null for a setting of another group.
    CSettingBox* box(MailboxSetting setting) const;

    // Whether "Sign in..." may be clicked (for the OAuth2 methods only).
    void setSignInAvailable(bool available);
    // While true, the button reads "Cancel" and emits signInCancelled instead.
    void setSignInRunning(bool running);

public slots:
    // Shows the outcome of a sign-in under the button: "Signed in as NAME, renewed
    // automatically", or the error and what to do.
    void showSignInResult(const QString& text);

signals:
    // "Sign in..." was clicked; the settings are those shown, saved or not.
    void signInRequested(const SignInSettings& settings);
    // "Sign in with a code..." was clicked (Microsoft user mailboxes only).
    void deviceSignInRequested(const SignInSettings& settings);
    // "Cancel" was clicked while a sign-in runs.
    void signInCancelled();

private:
    void methodChanged();

    QFormLayout* form_ = nullptr;
    std::array<CSettingBox*, kMailboxSettings.size()> boxes_{};
    QWidget* actions_ = nullptr;  // the row of the two sign-in buttons
    QPushButton* signIn_ = nullptr;
    QPushButton* signInWithCode_ = nullptr;
    QLabel* status_ = nullptr;
    bool signInAvailable_ = false;
    bool signInRunning_ = false;
};
