// CVelquorinDlg: the gateway's main window: two status lines, the POP3/dial-up and SMTP activity
// lists, the Start/Stop, Download Now, Configure and Exit buttons, and the notification-area icon.
//
// It implements GatewayHost for the engine: output calls (status lines, tooltip, activity rows)
// are accepted from any thread and handed to the user-interface thread with queued calls, never
// waiting for it; timers and posted messages become QTimers and queued calls on that thread and
// are passed on to run control through a RunControlLink. Everything else (construction, the
// buttons, the questions) is user-interface thread only.
//
// At construction it loads the configuration of its work folder: when that succeeds it starts a
// run and goes to the notification area (or, on a desktop without one, is minimised); otherwise
// it opens the configuration dialog, after a notice when the file is there but damaged (with the
// reason loadConfig gives: its size and the backup). The window closes only through Exit or the
// close box while no run is active; Escape never closes it.
//
// A line under the status lines names the mailboxes that need sign-in (NeedsSignIn.h), read
// again when the configuration dialog closes, when the engine reports a sign-in or health change
// and when a run stops. The configuration dialog's "Sign in..." runs through CMailboxSignIn.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/config/ConfigRecord.h"
#include "engine/control/GatewayHost.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"
#include "ui/main/CMailboxSignIn.h"
#include "ui/main/CTrayIcon.h"
#include "ui/main/RunControlLink.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

class CVelquorinDlg : public QDialog, public GatewayHost {
    Q_OBJECT
public:
    using RunControlFactory = std::function<std::unique_ptr<RunControlLink>(
        GatewayHost&, const WorkFolder&, ActivityLog&, const Clock&)>;

    // What the program takes from its surroundings; tests replace parts of it.
    struct Options {
        std::string workFolder;                       // empty: the current directory
        std::optional<bool> trayAvailable;            // unset: ask the desktop
        RunControlFactory runControl;                 // unset: RunControlLink::create
        const Clock* clock = nullptr;                 // unset: the system clock
        CMailboxSignIn::BrowserOpener browserOpener;  // unset: the system browser
    };

    explicit CVelquorinDlg(QWidget* parent = nullptr);
    explicit CVelquorinDlg(Options options, QWidget* parent = nullptr);
    ~CVelquorinDlg() override;

    // GatewayHost
    void setStatusText(StatusLine line, std::string_view text) override;
    void setTooltip(std::string_view text) override;
    // A row's queue pair and number go with its item, in column 0 (ActivityRoadMenu's roles).
    void activityRowAdded(ActivityListId list, const ActivityRow& row,
                          std::size_t rowCount) override;
    void activityRowsPaired(ActivityListId list, const std::vector<std::uint64_t>& rows,
                            const std::string& pair) override;
    void setButtonEnabled(Button button, bool enabled) override;
    void setStartStopText(std::string_view text) override;
    void runStarted() override;
    void runStopped() override;
    bool askYesNo(std::string_view question) override;
    void showNotice(std::string_view text) override;
    void setTimer(Timer id, std::chrono::milliseconds period) override;
    void killTimer(Timer id) override;
    void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // A balloon for each alert that begins or ends, and the error icon while any is active.
    void healthChanged(HealthEvent event, std::string_view condition, const MailboxKey& mailbox,
                       std::string_view text) override;

    ActivityLog& activityLog() { return *log_; }
    const CTrayIcon& trayIcon() const { return tray_; }
    const WorkFolder& workFolder() const { return folder_; }
    // Whether timer `id` is armed now.
    bool timerArmed(Timer id) const;

    static constexpr const char* kCaption = "VelquorinMail";
    static constexpr const char* kAboutText = "VelquorinMail Version 13.09.12";

public slots:
    void showAbout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;  // Escape: nothing

private:
    void buildControls();
    void layoutLists();
    void onConfigure();
    // Reads which mailboxes need sign-in and shows them (user-interface thread).
    void refreshNeedsSignIn();
    void requestExit();
    // From runStarted until runStopped: Exit and the close box do nothing meanwhile.
    bool runActive() const;
    void finish();
    void showMain();
    void dispatchMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam);
    void onTimer(Timer id);
    QPushButton* button(Button which) const;
    QTreeWidget* list(ActivityListId which) const;
    // Runs `change` on the user-interface thread: now when called there, else queued.
    void onUiThread(std::function<void()> change);

    Options options_;
    WorkFolder folder_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<ConfigRecord> config_;
    std::unique_ptr<ActivityLog> log_;
    std::unique_ptr<RunControlLink> runControl_;
    CTrayIcon tray_;
    bool runActive_ = false;
    std::map<Timer, QTimer*> timers_;
    // The alert conditions active now (user-interface thread).
    std::set<std::string> activeAlerts_;

    QLineEdit* pop3Status_ = nullptr;
    QLineEdit* smtpStatus_ = nullptr;
    QLabel* needsSignIn_ = nullptr;
    QPushButton* downloadNow_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QPushButton* configure_ = nullptr;
    QPushButton* exit_ = nullptr;
    QTreeWidget* pop3List_ = nullptr;
    QTreeWidget* smtpList_ = nullptr;
    QLabel* smtpCaption_ = nullptr;  // placed with the lists, in the gap above the lower one
};
