/*
 * The gateway's main window, which builds its controls at fixed dialog-unit positions, owns the
 * tray icon and the two activity lists, and answers run control's GatewayHost calls. Calls from
 * worker threads pass through onUiThread, which runs a change at once on the window's thread and
 * queues it otherwise. postMessage always queues, and dispatchMessage keeps tray and show-main
 * messages here and hands every other message to run control. The constructor fills in the default
 * options, then builds the controls, the tray icon, the saved alerts, the log and run control, and
 * finally queues either a start or the configuration dialog. Closing is refused while a run is
 * active; finish removes the icon and accepts, and CVelquorinApp connects that to quitting.
 */
#include "ui/main/CVelquorinDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "engine/config/ConfigFile.h"
#include "engine/health/HealthStateFile.h"
#include "platform/SystemClock.h"
#include "ui/common/CMessageBox.h"
#include "ui/common/DialogKeys.h"
#include "ui/common/DialogUnits.h"
#include "ui/config/CConfigure.h"
#include "ui/main/ActivityRoadMenu.h"
#include "ui/main/AppIcon.h"
#include "ui/main/MainWindowControlIds.h"
#include "ui/main/NeedsSignIn.h"

namespace {

constexpr const char* kAboutEntry = "&About VelquorinMail...";

// The size is passed along, so the view does not need a terminating null.
QString fromView(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Widgets are named by their numeric control id as a decimal string, so 42 becomes "42".
QString idName(int id) {
    return QString::number(id);
}

QTreeWidget* makeActivityList(QWidget* parent, int id) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(idName(id));
    list->setColumnCount(5);
    list->setHeaderLabels({"Date/Time", "Type", "Server", "Name", "Description"});
    // Fixed pixel widths for the five columns; the last section does not stretch, so these stay as
    // set.
    const int widths[] = {82, 45, 70, 60, 475};
    for (int column = 0; column < 5; ++column) list->setColumnWidth(column, widths[column]);
    // 82 pixels cut the seconds off "28-08 08:48:58" in today's fonts: the first column is as
    // wide as the widest time in the list's font, with the margins the style puts around a cell.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list);
    // For example, if the sample time is 80 pixels wide and the margin is 1, timeWidth is 80 + 4 =
    // 84 and the column becomes max(82, 86) = 86.
    const int timeWidth =
        list->fontMetrics().horizontalAdvance("28-08 08:48:58") + 2 * (margin + 1);
    list->setColumnWidth(0, std::max(widths[0], timeWidth + 2));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsClickable(false);
    list->setSortingEnabled(false);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

// Delegates with default Options, so the defaults below fill in the clock, run control factory and
// browser opener.
CVelquorinDlg::CVelquorinDlg(QWidget* parent) : CVelquorinDlg(Options(), parent) {}

CVelquorinDlg::CVelquorinDlg(Options options, QWidget* parent)
    : QDialog(parent),
      options_(std::move(options)),
      folder_(options_.workFolder.empty() ? WorkFolder::current()
                                          : WorkFolder(options_.workFolder)),
      config_(std::make_unique<ConfigRecord>()) {
    // options_.clock only points at the clock, so ownClock_ keeps a clock the window made itself
    // alive for as long as the window lives.
    if (!options_.clock) {
        ownClock_ = std::make_unique<SystemClock>();
        options_.clock = ownClock_.get();
    }
    // Each hook left empty falls back to the real one.
    if (!options_.runControl) options_.runControl = &RunControlLink::create;
    if (!options_.browserOpener) options_.browserOpener = &CMailboxSignIn::openSystemBrowser;

    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon::icon());
    buildControls();
    resize(DialogUnits::x(414), DialogUnits::y(270));
    layoutLists();

    // The About entry: the window's context menu stands in for the system menu.
    auto* about = new QAction(kAboutEntry, this);
    connect(about, &QAction::triggered, this, &CVelquorinDlg::showAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Availability can be forced through the options; otherwise Qt is asked. Icon id 0 is the id
    // HandleNotification accepts, and the window is the owner that receives the posted clicks.
    tray_.Create(this, Message::TrayNotify, kCaption, AppIcon::icon(), 0,
                 options_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable()));
    connect(&tray_, &CTrayIcon::showMainRequested, this, &CVelquorinDlg::showMain);
    // Alerts still active from an earlier run keep the error icon until they clear.
    HealthState health;
    // A file that cannot be loaded leaves activeAlerts_ empty, so the icon starts in its normal
    // form. Only alerts not yet cleared are counted, keyed by their condition text.
    if (HealthStateFile::load(folder_, health).ok()) {
        for (const ActiveAlert& alert : health.alerts) {
            if (!alert.cleared) activeAlerts_.insert(alert.condition.text());
        }
    }
    tray_.SetAlerting(!activeAlerts_.empty());

    // The log has to exist before run control, because the factory receives *log_. Download Now
    // starts disabled, and only setButtonEnabled turns it on.
    log_ = std::make_unique<ActivityLog>(folder_, *options_.clock, this);
    runControl_ = options_.runControl(*this, folder_, *log_, *options_.clock);
    downloadNow_->setEnabled(false);
    refreshNeedsSignIn();

    // Posted, so that they run once the window is up: start at once when configured, otherwise
    // ask for a configuration, saying first when the file is there but damaged (the dialog then
    // starts from the defaults, and VLQRIN.BAK may be the better way back).
    const Status loaded = loadConfig(folder_, *config_);
    // The Status tests true only when the configuration loaded.
    if (loaded) {
        QMetaObject::invokeMethod(startStop_, &QPushButton::click, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
    } else if (loaded.isCorruption()) {
        // Made absolute so that the notice shows where the file is, whatever the current folder.
        const QString path = QFileInfo(QString::fromStdString(loaded.path())).absoluteFilePath();
        const QString text = "The configuration file " + path +
                             " is damaged: " + fromView(loaded.reason()) +
                             ".\nThe configuration dialog opens with the default settings.";
        // One call, so that the dialog waits until the notice is closed.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                CMessageBox::notice(this, kCaption, text);
                configure_->click();
            },
            Qt::QueuedConnection);
    } else {
        // Neither loaded nor damaged, for example when there is no file yet: go straight to
        // configuration.
        QMetaObject::invokeMethod(configure_, &QPushButton::click, Qt::QueuedConnection);
    }
}

CVelquorinDlg::~CVelquorinDlg() {
    // Run control may still report while it goes; it must go before the log and the window.
    runControl_.reset();
}

void CVelquorinDlg::buildControls() {
    // Sizes the widget to its content, then places it at dialog-unit coordinates.
    auto place = [](QWidget* widget, int x, int y) {
        widget->adjustSize();
        widget->move(DialogUnits::x(x), DialogUnits::y(y));
    };
    // Status boxes are read-only and disabled; only setStatusText writes them.
    auto makeStatus = [this](int id, QRect where) {
        auto* box = new QLineEdit(this);
        box->setObjectName(idName(id));
        box->setReadOnly(true);
        box->setEnabled(false);
        box->setGeometry(where);
        return box;
    };
    auto makeButton = [this](Button id, const char* text, QRect where) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(idName(static_cast<int>(id)));
        button->setGeometry(where);
        return button;
    };

    place(new QLabel("Dialup/Pop3:", this), 8, 5);
    pop3Status_ = makeStatus(MainWindowIds::kPop3Status, DialogUnits::rect(61, 3, 245, 13));
    downloadNow_ =
        makeButton(Button::DownloadNow, "Download &Now", DialogUnits::rect(61, 18, 56, 14));
    place(new QLabel("Local Smtp:", this), 14, 36);
    smtpStatus_ = makeStatus(MainWindowIds::kSmtpStatus, DialogUnits::rect(61, 34, 245, 13));
    needsSignIn_ = new QLabel(this);
    needsSignIn_->setObjectName(idName(MainWindowIds::kNeedsSignIn));
    needsSignIn_->setStyleSheet("color: red");
    needsSignIn_->setGeometry(DialogUnits::rect(122, 20, 184, 12));
    startStop_ = makeButton(Button::StartStop, "&Start", DialogUnits::rect(345, 4, 50, 14));
    configure_ = makeButton(Button::Configure, "&Configure", DialogUnits::rect(345, 21, 50, 14));
    exit_ = makeButton(Button::Exit, "E&xit", DialogUnits::rect(345, 38, 50, 14));
    place(new QLabel("Dialup/ Pop3 Activity Log", this), 2, 50);
    pop3List_ = makeActivityList(this, MainWindowIds::kPop3ActivityList);
    pop3List_->setGeometry(DialogUnits::rect(0, 59, 408, 115));
    smtpCaption_ = new QLabel("Local Smtp Activity Log", this);
    smtpCaption_->setObjectName(idName(MainWindowIds::kSmtpActivityCaption));
    smtpList_ = makeActivityList(this, MainWindowIds::kSmtpActivityList);
    smtpList_->setGeometry(DialogUnits::rect(0, 184, 408, 78));
    DialogKeys::plainButtons(this);

    connect(startStop_, &QPushButton::clicked, this, [this] { runControl_->startStop(); });
    connect(downloadNow_, &QPushButton::clicked, this, [this] { runControl_->downloadNow(); });
    connect(configure_, &QPushButton::clicked, this, &CVelquorinDlg::onConfigure);
    connect(exit_, &QPushButton::clicked, this, &CVelquorinDlg::requestExit);
    // True while run control does not exist yet or its workers are idle; both road menus ask it.
    const auto idle = [this] { return !runControl_ || runControl_->workersIdle(); };
    new ActivityRoadMenu(pop3List_, folder_, *options_.clock, idle);
    new ActivityRoadMenu(smtpList_, folder_, *options_.clock, idle);
}

void CVelquorinDlg::layoutLists() {
    // Returns when the lists have not been built yet.
    if (!pop3List_) return;
    // The lists take 0.5 and 0.4 of the outer height, as the gateway has always placed them,
    // but that rule puts the lower one's bottom below the window's edge at any usual size: where
    // the room below the upper list's top is smaller, both shrink in the same proportion. The gap
    // between them holds the lower list's caption.
    const QRect outer = frameGeometry();
    const QRect client = rect();
    constexpr int kLeft = 5;
    constexpr int kTop = 100;
    constexpr int kBottomMargin = 5;
    // Takes whichever is narrower: the frame less 20 pixels, or the client area less 5 pixels on
    // each side.
    const int width = std::min(outer.width() - 20, client.width() - 2 * kLeft);
    const int gap = smtpCaption_->sizeHint().height() + 4;
    // For example, with a frame 600 high, a client 570 high and a gap of 20, the lists first get
    // 300 and 240. The room is 570 − 100 − 20 − 5 = 445, which is less than 540, so the upper list
    // gets 445·5/9 = 247 and the lower one 198.
    int pop3Height = static_cast<int>(outer.height() * 0.5);
    int smtpHeight = static_cast<int>(outer.height() * 0.4);
    const int room = std::max(0, client.height() - kTop - gap - kBottomMargin);
    if (pop3Height + smtpHeight > room) {
        pop3Height = room * 5 / 9;
        smtpHeight = room - pop3Height;
    }
    pop3List_->setGeometry(kLeft, kTop, width, pop3Height);
    const int smtpTop = kTop + pop3Height + gap;
    smtpCaption_->setGeometry(DialogUnits::x(2), smtpTop - gap + 2, width,
                              smtpCaption_->sizeHint().height());
    smtpList_->setGeometry(kLeft, smtpTop, width, smtpHeight);
    // Raised so that the lists lie above any control they overlap.
    pop3List_->raise();
    smtpList_->raise();
    pop3List_->show();
    smtpList_->show();
}

void CVelquorinDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutLists();
}

void CVelquorinDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Minimising hides the window in the notification area; without an icon there the window
    // stays minimised, so that it can always be reached.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        tray_.enabled()) {
        // Queued so that the hide comes after the state change is done; the second check skips it
        // if the window was restored in the meantime.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (windowState() & Qt::WindowMinimized) hide();
            },
            Qt::QueuedConnection);
    }
}

void CVelquorinDlg::keyPressEvent(QKeyEvent* event) {
    // Enter goes to the focused one of the three buttons through DialogKeys. Escape is swallowed,
    // because QDialog would otherwise reject on it.
    if (DialogKeys::handleEnter(this, event, {startStop_, configure_, exit_})) return;
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// Empty, so no reject path ever closes the window; only finish ends it.
void CVelquorinDlg::reject() {}

void CVelquorinDlg::closeEvent(QCloseEvent* event) {
    // While a run is active, closing the window does nothing.
    if (runActive()) {
        event->ignore();
        return;
    }
    finish();
    event->accept();
}

void CVelquorinDlg::requestExit() {
    if (!runActive()) finish();
}

bool CVelquorinDlg::runActive() const {
    return runActive_;
}

void CVelquorinDlg::finish() {
    // The icon goes first; done(Accepted) then emits finished, which ends the program.
    tray_.Remove();
    done(QDialog::Accepted);
}

void CVelquorinDlg::onConfigure() {
    // The dialog deletes itself when closed. The sign-in helper is its child, so it goes with the
    // dialog. The needs-sign-in line is refreshed once the dialog finishes.
    auto* dialog = new CConfigure(folder_, runControl_->dialupEntries(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* signIn = new CMailboxSignIn(folder_, options_.browserOpener, dialog);
    signIn->serve(dialog->mailboxPage());
    connect(dialog, &QDialog::finished, this, &CVelquorinDlg::refreshNeedsSignIn);
    dialog->open();
}

void CVelquorinDlg::refreshNeedsSignIn() {
    QStringList names;
    QStringList reasons;
    // Reads the folder afresh on every call. The label names the mailboxes, with one tooltip line
    // per mailbox as "server/mailbox: reason", and it is hidden when the list is empty.
    for (const MailboxNeedingSignIn& m : NeedsSignIn::list(folder_)) {
        names << fromView(m.mailbox);
        reasons << fromView(m.server + "/" + m.mailbox + ": " + m.reason);
    }
    needsSignIn_->setText(names.isEmpty() ? QString() : "Needs sign-in: " + names.join(", "));
    needsSignIn_->setToolTip(reasons.join("\n"));
    needsSignIn_->setVisible(!names.isEmpty());
}

void CVelquorinDlg::showMain() {
    // Brings the window back whether it was minimised or hidden in the notification area.
    showNormal();
    raise();
    activateWindow();
}

void CVelquorinDlg::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle("About VelquorinMail");
    box.setIconPixmap(AppIcon::pixmap(48));
    box.setText(kAboutText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void CVelquorinDlg::onUiThread(std::function<void()> change) {
    // Off the window's thread the change is queued to this object; if the window is destroyed
    // before the change runs, Qt drops it.
    if (QThread::currentThread() == thread()) {
        change();
    } else {
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
    }
}

QPushButton* CVelquorinDlg::button(Button which) const {
    switch (which) {
        case Button::DownloadNow:
            return downloadNow_;
        case Button::StartStop:
            return startStop_;
        case Button::Configure:
            return configure_;
        case Button::Exit:
            return exit_;
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

QTreeWidget* CVelquorinDlg::list(ActivityListId which) const {
    // Any id other than Pop3 selects the SMTP list.
    return which == ActivityListId::Pop3 ? pop3List_ : smtpList_;
}

void CVelquorinDlg::setStatusText(StatusLine line, std::string_view text) {
    QLineEdit* box = line == StatusLine::Pop3 ? pop3Status_ : smtpStatus_;
    // The text is copied into a QString before queuing, because the caller's view may not outlive
    // the call.
    onUiThread([box, text = fromView(text)] { box->setText(text); });
}

void CVelquorinDlg::setTooltip(std::string_view text) {
    // The engine tells a mailbox that needs sign-in this way, among others.
    onUiThread([this, text = fromView(text)] {
        tray_.ChangeTooltip(text);
        refreshNeedsSignIn();
    });
}

void CVelquorinDlg::healthChanged(HealthEvent event, std::string_view condition, const MailboxKey&,
                                  std::string_view text) {
    // Raised adds the condition and Cleared removes it, each with a balloon; Problem shows an
    // error balloon without touching the set. The icon keeps its error form while any condition
    // remains.
    onUiThread([this, event, condition = std::string(condition), text = fromView(text)] {
        switch (event) {
            case HealthEvent::Raised:
                activeAlerts_.insert(condition);
                tray_.ShowBalloon(kCaption, text, true);
                break;
            case HealthEvent::Cleared:
                activeAlerts_.erase(condition);
                tray_.ShowBalloon(kCaption, text, false);
                break;
            case HealthEvent::Problem:
                tray_.ShowBalloon(kCaption, text, true);
                break;
        }
        tray_.SetAlerting(!activeAlerts_.empty());
        refreshNeedsSignIn();
    });
}

void CVelquorinDlg::activityRowAdded(ActivityListId which, const ActivityRow& row,
                                     std::size_t rowCount) {
    // Copied from row on the calling thread, since the row may be gone once the queued change
    // runs.
    QStringList cells{fromView(row.time), fromView(row.type), fromView(row.server),
                      fromView(row.name), fromView(row.description)};
    QTreeWidget* view = list(which);
    onUiThread(
        [view, cells = std::move(cells), pair = fromView(row.pair), number = row.number, rowCount] {
            auto* item = new QTreeWidgetItem(cells);
            item->setData(0, ActivityRoadMenu::kPairRole, pair);
            item->setData(0, ActivityRoadMenu::kRowNumberRole, QVariant::fromValue(number));
            view->insertTopLevelItem(0, item);
            // The newest row goes on top, and the list is cut from the bottom to rowCount. For
            // example, with rowCount 3 and three rows already shown, the insert makes four and the
            // oldest is deleted.
            while (static_cast<std::size_t>(view->topLevelItemCount()) > rowCount)
                delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
        });
}

void CVelquorinDlg::activityRowsPaired(ActivityListId which, const std::vector<std::uint64_t>& rows,
                                       const std::string& pair) {
    QTreeWidget* view = list(which);
    onUiThread([view, rows, pair = fromView(pair)] {
        if (view->topLevelItemCount() == 0) return;
        // The list shows its rows numbered without a gap, the newest on top.
        const std::uint64_t newest =
            view->topLevelItem(0)->data(0, ActivityRoadMenu::kRowNumberRole).toULongLong();
        for (std::uint64_t number : rows) {
            // For example, with newest 120 and 5 items, row 118 is at index 2; row 121 is skipped
            // because it is newer than the top, and row 115 is skipped because 120 − 115 = 5 is
            // not below 5.
            if (number > newest || newest - number >= std::uint64_t(view->topLevelItemCount())) {
                continue;
            }
            QTreeWidgetItem* item = view->topLevelItem(static_cast<int>(newest - number));
            item->setData(0, ActivityRoadMenu::kPairRole, pair);
        }
    });
}

void CVelquorinDlg::setButtonEnabled(Button which, bool enabled) {
    // The button is looked up on the calling thread; only its pointer goes into the queue.
    QPushButton* target = button(which);
    onUiThread([target, enabled] { target->setEnabled(enabled); });
}

void CVelquorinDlg::setStartStopText(std::string_view text) {
    onUiThread([this, text = fromView(text)] { startStop_->setText(text); });
}

void CVelquorinDlg::runStarted() {
    // Read by closeEvent and requestExit to refuse closing during a run.
    runActive_ = true;
}

void CVelquorinDlg::runStopped() {
    runActive_ = false;
    // Called under run control's lock: read the files once it has let go.
    QMetaObject::invokeMethod(this, &CVelquorinDlg::refreshNeedsSignIn, Qt::QueuedConnection);
}

bool CVelquorinDlg::askYesNo(std::string_view question) {
    // Modal, and called directly rather than through onUiThread, so the caller must be on the
    // user-interface thread; it waits for the answer.
    return CMessageBox::ask(this, kCaption, fromView(question));
}

void CVelquorinDlg::showNotice(std::string_view text) {
    CMessageBox::notice(this, kCaption, fromView(text));
}

void CVelquorinDlg::setTimer(Timer id, std::chrono::milliseconds period) {
    onUiThread([this, id, period] {
        // One timer per id, made on first use and owned by the window. Starting a timer that
        // already runs restarts its period.
        QTimer*& timer = timers_[id];
        if (!timer) {
            timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this, id] { onTimer(id); });
        }
        timer->start(period);
    });
}

void CVelquorinDlg::killTimer(Timer id) {
    onUiThread([this, id] {
        // Stopping an id that was never set does nothing.
        if (auto found = timers_.find(id); found != timers_.end()) found->second->stop();
    });
}

bool CVelquorinDlg::timerArmed(Timer id) const {
    // Reads timers_ directly, so a setTimer still waiting in the queue is not seen yet.
    auto found = timers_.find(id);
    return found != timers_.end() && found->second->isActive();
}

void CVelquorinDlg::onTimer(Timer id) {
    runControl_->timerFired(id);
}

void CVelquorinDlg::postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Always queued, even on the window's thread, so messages run in the order they were posted
    // and after the current handler returns.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { dispatchMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

void CVelquorinDlg::dispatchMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case Message::TrayNotify:
            // wParam carries the icon id and lParam the mouse message, matching how the tray icon
            // posts its clicks.
            tray_.HandleNotification(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
            return;
        case Message::ShowMain:
            showMain();
            return;
        default:
            runControl_->messagePosted(message, wParam, lParam);
            return;
    }
}
