/*
 * Tests the main gateway window through Qt Test. Each test opens a CVelquorinDlg over a temporary
 * work folder, with or without saved default settings, and with or without a notification area.
 * The fixture hands the window a RecordingRunControl that counts its calls into calls_, so tests
 * can see starts, timer ticks and posted messages without a real gateway. answers_ replies to the
 * window's message boxes and keeps what they said. Tests drive buttons, keys, the activity log,
 * timers and health events, from the GUI thread or from worker threads, and check the window's
 * widgets, tray icon and files.
 */
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/config/ConfigFile.h"
#include "engine/health/HealthStateFile.h"
#include "engine/log/MessageActivity.h"
#include "engine/log/RoadJournal.h"
#include "engine/spool/Spool.h"
#include "platform/SystemClock.h"
#include "testing/folders/SavedSettings.h"
#include "testing/folders/TempWorkFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/common/CMessageBox.h"
#include "ui/config/CConfigure.h"
#include "ui/main/ActivityRoadMenu.h"
#include "ui/main/CVelquorinDlg.h"
#include "ui/main/MainWindowControlIds.h"

namespace {

// Each test gets its own fixture, so work_, calls_ and answers_ start empty for every test.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    // Builds and shows a window. With configured set, default settings are saved first, which
    // makes the window start a run at once instead of opening the configuration dialog. The run
    // control factory captures this and writes into calls_, so the window must be destroyed before
    // the fixture; a window kept in a test's local variable meets that.
    std::unique_ptr<CVelquorinDlg> open(bool configured, bool trayAvailable = false,
                                        const TempWorkFolder* work = nullptr) {
        // A test that needs a fresh folder for each loop pass passes its own; otherwise the
        // fixture's folder is used.
        if (!work) work = &work_;
        if (configured) {
            // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that
            // returns a value; a failed save is reported and the window still opens.
            EXPECT_TRUE(saveSettings(work->folder(), ConfigRecord::defaults()));
        }
        CVelquorinDlg::Options options;
        options.workFolder = work->path();
        options.trayAvailable = trayAvailable;
        // Every run control the window asks for records into the same calls_, whatever folder, log
        // or clock it is given.
        options.runControl = [this](GatewayHost&, const WorkFolder&, ActivityLog&, const Clock&) {
            return std::make_unique<RecordingRunControl>(calls_);
        };
        auto window = std::make_unique<CVelquorinDlg>(std::move(options));
        window->show();
        return window;
    }

    TempWorkFolder work_;
    // Filled by RecordingRunControl: the startStop and downloadNow counts, the timers fired and
    // the messages posted. Tests set its workersBusy flag to make the window see a pass running.
    RecordingRunControl::Calls calls_;
    // Replies to the window's message boxes as set by answer(), with No when none is set. Records
    // each box shown with its caption, its text and whether it asked a question.
    CMessageBox::Answerer answers_;
};

}  // namespace

TEST_F(MainWindow, ShowsItsControlsAsDrawn) {
    auto window = open(false);
    EXPECT_EQ(window->windowTitle(), "VelquorinMail");
    struct Button {
        int id;
        const char* text;
    };
    // The ampersand marks the letter of each button's keyboard shortcut, so the texts are compared
    // with it in place.
    for (Button b :
         {Button{MainWindowIds::kDownloadNow, "Download &Now"},
          Button{MainWindowIds::kStartStop, "&Start"},
          Button{MainWindowIds::kConfigure, "&Configure"}, Button{MainWindowIds::kExit, "E&xit"}}) {
        EXPECT_EQ(control<QPushButton>(window.get(), b.id)->text(), b.text);
    }
    // Stopped and unconfigured, the window offers no Download Now.
    EXPECT_FALSE(control<QPushButton>(window.get(), MainWindowIds::kDownloadNow)->isEnabled());
    for (int id : {MainWindowIds::kPop3Status, MainWindowIds::kSmtpStatus}) {
        auto* status = control<QLineEdit>(window.get(), id);
        EXPECT_TRUE(status->isReadOnly());
        EXPECT_FALSE(status->isEnabled());
    }
    for (int id : {MainWindowIds::kPop3ActivityList, MainWindowIds::kSmtpActivityList}) {
        auto* list = control<QTreeWidget>(window.get(), id);
        QStringList headers;
        std::vector<int> widths;
        // Header texts and widths are read column by column, so matching five expected headers
        // also pins the column count.
        for (int c = 0; c < list->columnCount(); ++c) {
            headers << list->headerItem()->text(c);
            widths.push_back(list->columnWidth(c));
        }
        EXPECT_EQ(headers, (QStringList{"Date/Time", "Type", "Server", "Name", "Description"}));
        // The Date/Time column is as wide as its texts need (DateTimeColumnShowsTheWholeTime).
        EXPECT_GE(widths[0], 82);
        // Every column but the first has a fixed width; the first one depends on the font.
        EXPECT_EQ(std::vector<int>(widths.begin() + 1, widths.end()),
                  (std::vector<int>{45, 70, 60, 475}));
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    }
}

TEST_F(MainWindow, AboutBoxShowsTheVersion) {
    auto window = open(false);
    QString caption, text;
    // The handler is registered before the action is triggered. trigger() runs the box modally and
    // only returns once the handler has accepted it.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // The window carries exactly one action, the About entry, which the test triggers directly.
    ASSERT_EQ(window->actions().size(), 1);
    EXPECT_EQ(window->actions()[0]->text(), "&About VelquorinMail...");
    window->actions()[0]->trigger();
    EXPECT_EQ(caption, "About VelquorinMail");
    EXPECT_EQ(text, "VelquorinMail Version 13.09.12");
}

TEST_F(MainWindow, WithAConfigurationStartsARunAndLeavesTheScreen) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a notification area" : "without a notification area");
        // Each pass clears the counts and uses its own work folder, so the second pass starts from
        // its saved settings alone and not from what the first pass left behind.
        calls_ = {};
        TempWorkFolder work;
        auto window = open(true, tray, &work);
        // The window starts the run by itself, and a count of one shows it did so exactly once.
        ASSERT_TRUE(waitFor([&] { return calls_.startStop == 1; }));
        // With a notification area the window hides behind its icon. An icon that did not come up
        // leads to the minimised path below.
        if (tray && window->trayIcon().enabled()) {
            EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
            EXPECT_EQ(window->trayIcon().tooltip(), "VelquorinMail");
            // A double click on the icon brings the window back; a single click does nothing.
            window->postMessage(GatewayHost::Message::TrayNotify, 0, 514);
            // A short wait lets the posted message be handled before the window is checked as
            // still hidden.
            QTest::qWait(20);
            EXPECT_FALSE(window->isVisible());
            window->postMessage(GatewayHost::Message::TrayNotify, 0, 515);
            EXPECT_TRUE(waitFor([&] { return window->isVisible() && !window->isMinimized(); }));
        } else {
            // Mended: with nowhere to hide, the window is only minimised.
            EXPECT_TRUE(waitFor([&] { return window->isMinimized(); }));
            EXPECT_TRUE(window->isVisible());
        }
        // With settings present, no configuration dialog is opened.
        EXPECT_EQ(window->findChild<CConfigure*>(), nullptr);
    }
}

TEST_F(MainWindow, WithoutAConfigurationOpensTheConfigurationDialogAndStaysStopped) {
    auto window = open(false);
    CConfigure* dialog = nullptr;
    // The dialog is created as a child of the window, so findChild finds it once it shows.
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<CConfigure*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(window->isVisible());
    // The reply is set before exitWithoutSaving in case closing the dialog asks first.
    answers_.answer(true);
    dialog->exitWithoutSaving();
    EXPECT_TRUE(waitFor([&] { return window->findChild<CConfigure*>() == nullptr; }));
    // Leaving the dialog without settings starts no run, and the button keeps its Start text.
    EXPECT_EQ(calls_.startStop, 0);
    EXPECT_EQ(control<QPushButton>(window.get(), MainWindowIds::kStartStop)->text(), "&Start");
}

TEST_F(MainWindow, ADamagedConfigurationIsReportedBeforeTheDialogOpens) {
    // A configuration file of 1000 zero bytes is damaged, while the backup beside it holds
    // readable text.
    writeBytes(work_.file("VLQRIN.CFG"), std::string(1000, '\0'));
    writeBytes(work_.file("VLQRIN.BAK"), "the last good one");
    auto window = open(false);
    CConfigure* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = window->findChild<CConfigure*>();
        return dialog && dialog->isVisible();
    }));
    // Exactly one report has been shown by the time the dialog is visible, and it is a notice, not
    // a question.
    ASSERT_EQ(answers_.shown().size(), 1u);
    const std::string text = answers_.shown()[0].text.toStdString();
    EXPECT_FALSE(answers_.shown()[0].question);
    // The report must name the damaged file by its full path, give its size in bytes and name the
    // backup file.
    for (const std::string& part :
         {work_.file("VLQRIN.CFG") + " is damaged", std::string("the file has 1000 bytes"),
          std::string("VLQRIN.BAK")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    answers_.answer(true);
    dialog->exitWithoutSaving();
    EXPECT_TRUE(waitFor([&] { return window->findChild<CConfigure*>() == nullptr; }));
    EXPECT_EQ(calls_.startStop, 0);
}

TEST_F(MainWindow, ExitAndCloseDoNothingWhileRunning) {
    auto window = open(true, true);
    // Configured with a notification area, the run starts and the window hides. showNormal brings
    // it back so that Exit and close can be tried on a visible window.
    ASSERT_TRUE(waitFor([&] { return calls_.startStop == 1 && !window->isVisible(); }));
    window->showNormal();
    bool finished = false;
    QObject::connect(window.get(), &QDialog::finished, [&] { finished = true; });

    // Marks the window as running, so both ways out are refused.
    window->runStarted();
    control<QPushButton>(window.get(), MainWindowIds::kExit)->click();
    // close() returns false when the close is refused, and no finished signal follows even after
    // the event loop has had time.
    EXPECT_FALSE(window->close());
    QTest::qWait(20);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(window->isVisible());

    // Once stopped, close succeeds, finishes the dialog and takes the tray icon down with it.
    window->runStopped();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(window->trayIcon().enabled());  // the icon went with the window

    finished = false;
    // Shown again, Exit on its own also finishes it.
    window->show();
    control<QPushButton>(window.get(), MainWindowIds::kExit)->click();
    EXPECT_TRUE(finished);
}

TEST_F(MainWindow, EscapeNeverClosesAndEnterFollowsTheFocus) {
    auto window = open(false);
    // The unconfigured window opens its configuration dialog, and it is closed first so that key
    // presses go to the main window itself.
    ASSERT_TRUE(waitFor([&] { return window->findChild<CConfigure*>() != nullptr; }));
    answers_.answer(true);
    window->findChild<CConfigure*>()->exitWithoutSaving();
    ASSERT_TRUE(waitFor([&] { return window->findChild<CConfigure*>() == nullptr; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    bool finished = false;
    QObject::connect(window.get(), &QDialog::finished, [&] { finished = true; });
    // Escape, which would reject a plain QDialog, must leave this one open.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(window->isVisible());

    // Enter on Start/Stop clicks it.
    auto* startStop = control<QPushButton>(window.get(), MainWindowIds::kStartStop);
    startStop->setFocus();
    QTest::keyClick(startStop, Qt::Key_Return);
    // The count is one because the unconfigured window never started a run of its own, so the key
    // press made this call.
    EXPECT_EQ(calls_.startStop, 1);

    // Enter on Download Now does not click it but moves the focus on.
    auto* downloadNow = control<QPushButton>(window.get(), MainWindowIds::kDownloadNow);
    // Download Now is enabled by hand, since a stopped window keeps it disabled.
    downloadNow->setEnabled(true);
    downloadNow->setFocus();
    QTest::keyClick(downloadNow, Qt::Key_Return);
    // The button was not clicked: the run control saw no download, and the focus has left it.
    EXPECT_EQ(calls_.downloadNow, 0);
    EXPECT_NE(window->focusWidget(), downloadNow);

    // Enter on Exit ends the program when stopped.
    auto* exitButton = control<QPushButton>(window.get(), MainWindowIds::kExit);
    exitButton->setFocus();
    // The keypad Enter key also activates the focused Exit button, which ends the stopped window.
    QTest::keyClick(exitButton, Qt::Key_Enter);
    EXPECT_TRUE(finished);
}

TEST_F(MainWindow, ListsKeepTheirProportionsInsideTheWindowAtEverySize) {
    auto window = open(false);
    auto* pop3 = control<QTreeWidget>(window.get(), MainWindowIds::kPop3ActivityList);
    auto* smtp = control<QTreeWidget>(window.get(), MainWindowIds::kSmtpActivityList);
    auto* caption = control<QLabel>(window.get(), MainWindowIds::kSmtpActivityCaption);
    EXPECT_EQ(caption->text(), "Local Smtp Activity Log");
    // The frame height is the outer height minus the client height. Subtracting it lets each pass
    // set an exact outer height through resize, which takes the client size.
    const int frame = window->frameGeometry().height() - window->geometry().height();
    // From a small window, where the outer-size rule would put the lower list far below the
    // edge, to one tall enough for the rule's own heights.
    for (int outerHeight : {260, 400, 600, 1000, 2400}) {
        SCOPED_TRACE(outerHeight);
        window->resize(700, outerHeight - frame);
        // Resizing goes through the window system, so the test waits for the new outer height to
        // take effect.
        ASSERT_TRUE(waitFor([&] { return window->frameGeometry().height() == outerHeight; }));
        const QRect client = window->rect();
        // At every size the upper list starts 100 pixels down.
        EXPECT_EQ(pop3->geometry().top(), 100);
        EXPECT_TRUE(client.contains(pop3->geometry())) << pop3->geometry().bottom();
        EXPECT_TRUE(client.contains(smtp->geometry())) << smtp->geometry().bottom();
        EXPECT_TRUE(client.contains(caption->geometry()));
        // The caption sits between the lists, over the one it names.
        EXPECT_GT(caption->geometry().top(), pop3->geometry().bottom());
        EXPECT_LT(caption->geometry().bottom(), smtp->geometry().top());
        EXPECT_EQ(pop3->width(), smtp->width());
        // The rule's heights, 0.5 and 0.4 of the outer height, or, where they do not fit, the
        // same proportions of the room there is, all of it used.
        EXPECT_LE(pop3->height(), outerHeight / 2);
        EXPECT_LE(smtp->height(), outerHeight * 4 / 10);
        EXPECT_NEAR(pop3->height() * 0.8, smtp->height(), 2);
        // A lower list shorter than the rule's height means the room ran out, so the list must
        // reach within 10 pixels of the client's bottom edge.
        if (smtp->height() < outerHeight * 4 / 10) {
            EXPECT_GE(smtp->geometry().bottom(), client.bottom() - 10);
        }
        // At the tallest size the rule fits and its heights hold exactly.
        if (outerHeight == 2400) {
            EXPECT_EQ(pop3->height(), 1200);
            EXPECT_EQ(smtp->height(), 960);
        }
    }
}

TEST_F(MainWindow, DateTimeColumnShowsTheWholeTime) {
    auto window = open(false);
    // One row goes into each list, so each first column has a text to size itself to.
    window->activityLog().WritePop3Log("POP3", "pop.example", "box", "one");
    window->activityLog().WriteSmtpLog("SMTP", "localhost", "", "two");
    for (int id : {MainWindowIds::kPop3ActivityList, MainWindowIds::kSmtpActivityList}) {
        auto* list = control<QTreeWidget>(window.get(), id);
        ASSERT_TRUE(waitFor([&] { return list->topLevelItemCount() == 1; }));
        // The text with the widest digits, not the one of today's clock, and the margins the
        // style leaves on either side of a cell's text.
        const QString widest = "28-08 08:48:58";
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list);
        // Worked example: a text 80 pixels wide with a margin of 2 needs 80 + 2 * (2 + 1) = 86
        // pixels.
        const int needed = list->fontMetrics().horizontalAdvance(widest) + 2 * (margin + 1);
        EXPECT_GE(list->columnWidth(0), needed) << id;
    }
}

TEST_F(MainWindow, ActivityListsKeepTheNewestRowsOnTopAndTrimAt1250) {
    auto window = open(false);
    auto* pop3 = control<QTreeWidget>(window.get(), MainWindowIds::kPop3ActivityList);
    auto* smtp = control<QTreeWidget>(window.get(), MainWindowIds::kSmtpActivityList);
    // 1249 rows stay below the limit; the trim happens on the 1250th.
    for (int i = 1; i <= 1249; ++i)
        window->activityLog().WritePop3Log("POP3", "pop.example", "box", std::to_string(i));
    // No wait is needed here: a write from the GUI thread shows in the list before it returns.
    EXPECT_EQ(pop3->topLevelItemCount(), 1249);
    window->activityLog().WritePop3Log("POP3", "pop.example", "box", "1250");
    // Reaching 1250 rows cuts the list to the newest 750, which are rows 1250 down to 1250 - 750 +
    // 1 = 501, with the newest at index 0.
    ASSERT_EQ(pop3->topLevelItemCount(), 750);
    EXPECT_EQ(pop3->topLevelItem(0)->text(4), "1250");
    EXPECT_EQ(pop3->topLevelItem(749)->text(4), "501");
    // A POP3 write never adds a row to the SMTP list.
    EXPECT_EQ(smtp->topLevelItemCount(), 0);

    // From a worker thread the rows arrive through the event loop, in order, without blocking.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            window->activityLog().WriteSmtpLog("SMTP", "localhost", "",
                                               "step " + std::to_string(i));
        window->setStatusText(GatewayHost::StatusLine::Smtp, "Connected");
    });
    // The join returns while the GUI thread is blocked in it, which shows that the worker's writes
    // did not wait for the GUI thread to handle them.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return smtp->topLevelItemCount() == 3; }));
    // Newest first, so the last of the three steps is on top. Columns 1, 2 and 4 hold the type,
    // the server and the description.
    EXPECT_EQ(smtp->topLevelItem(0)->text(4), "step 2");
    EXPECT_EQ(smtp->topLevelItem(0)->text(1), "SMTP");
    EXPECT_EQ(smtp->topLevelItem(0)->text(2), "localhost");
    EXPECT_TRUE(waitFor([&] {
        return control<QLineEdit>(window.get(), MainWindowIds::kSmtpStatus)->text() == "Connected";
    }));
}

TEST_F(MainWindow, TimersAndPostedMessagesReachRunControl) {
    auto window = open(false);
    // A 1 millisecond timer fires soon enough for the wait, and its tick reaches the run control
    // with the timer's identity.
    window->setTimer(GatewayHost::Timer::Schedule, std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return !calls_.timers.empty(); }));
    EXPECT_EQ(calls_.timers.front(), GatewayHost::Timer::Schedule);
    window->killTimer(GatewayHost::Timer::Schedule);
    // killTimer disarms the timer, so timerArmed reports false at once.
    EXPECT_FALSE(window->timerArmed(GatewayHost::Timer::Schedule));

    // The same calls made from a worker thread still reach the run control, in the order they were
    // posted.
    std::thread worker([&] {
        // Ten seconds is long enough that this timer is still armed when it is checked below.
        window->setTimer(GatewayHost::Timer::Upload, std::chrono::seconds(10));
        window->postMessage(GatewayHost::Message::RunStopped, 0, 0);
        window->postMessage(GatewayHost::Message::Connected, 0, 0);
    });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return calls_.messages.size() == 2; }));
    EXPECT_EQ(calls_.messages,
              (std::vector<GatewayHost::Message>{GatewayHost::Message::RunStopped,
                                                 GatewayHost::Message::Connected}));
    EXPECT_TRUE(window->timerArmed(GatewayHost::Timer::Upload));

    // GatewayHost calls change the window's own widgets directly.
    window->setButtonEnabled(GatewayHost::Button::Configure, false);
    EXPECT_FALSE(control<QPushButton>(window.get(), MainWindowIds::kConfigure)->isEnabled());
    EXPECT_TRUE(window->askYesNo("Stop?") == false);  // No is the answer when none is given
    ASSERT_EQ(answers_.shown().size(), 1u);
    // The question box carries the program's name as its caption.
    EXPECT_EQ(answers_.shown()[0].caption, "VelquorinMail");
}

// The program's own run control behind the window: a LAN run with no mailboxes starts at once,
// shows itself in the buttons and the status line, and stops again.
TEST_F(MainWindow, HostsTheGatewaysRunControl) {
    ConfigRecord record = ConfigRecord::defaults();
    record.connectionType = static_cast<std::uint32_t>(ConnectionType::Lan);
    record.smtpServer.assign("127.0.0.1:1");
    ASSERT_TRUE(saveSettings(work_.folder(), record));
    // No runControl is set, so the window builds its own run control instead of the recorder, over
    // LAN settings that need no dial-up.
    CVelquorinDlg::Options options;
    options.workFolder = work_.path();
    options.trayAvailable = false;
    // The window lives on the stack here and is destroyed at the end of the test.
    CVelquorinDlg window(std::move(options));
    window.show();

    auto* startStop = control<QPushButton>(&window, MainWindowIds::kStartStop);
    ASSERT_TRUE(waitFor([&] { return startStop->text() == "&Stop"; }));
    EXPECT_FALSE(control<QPushButton>(&window, MainWindowIds::kConfigure)->isEnabled());
    EXPECT_TRUE(window.timerArmed(GatewayHost::Timer::Schedule));
    EXPECT_TRUE(window.timerArmed(GatewayHost::Timer::Upload));
    // Starting the run created the RCV folder in the work folder.
    EXPECT_TRUE(std::filesystem::is_directory(work_.file("RCV")));

    answers_.answer(true);  // in case a worker is running and Stop asks first
    startStop->click();
    // Stopping may wait for workers, so this wait allows 10000 milliseconds.
    ASSERT_TRUE(waitFor([&] { return startStop->text() == "&Start"; }, 10000));
    EXPECT_TRUE(control<QPushButton>(&window, MainWindowIds::kConfigure)->isEnabled());
    EXPECT_FALSE(window.timerArmed(GatewayHost::Timer::Schedule));
    // Without a notification area the window was minimised when the run started, so it is restored
    // before closing; close succeeds now that the run is stopped.
    window.showNormal();
    EXPECT_TRUE(window.close());
}

TEST_F(MainWindow, AnAlertShowsABalloonAndTheErrorIconUntilItClears) {
    // An alert still active from an earlier run shows at once.
    HealthState earlier;
    earlier.alerts.push_back({HealthCondition::of(HealthCondition::Kind::SpoolFailed), 1, true,
                              "Spool: 1 message filed under FAILED"});
    // The saved state is read when the window opens, so the error icon shows before anything is
    // raised.
    ASSERT_TRUE(HealthStateFile::save(work_.folder(), earlier).ok());
    auto window = open(true, true);
    ASSERT_TRUE(window->trayIcon().enabled());
    EXPECT_TRUE(window->trayIcon().alerting());

    using Event = ActivityDisplay::HealthEvent;
    const std::string text = "Mailbox pop.example.com/alice: 3 failed sessions in a row";
    // From a worker thread, as the engine reports it.
    std::thread([&] {
        // The alert is keyed by its id, and a later Cleared event with the same id ends it.
        window->healthChanged(Event::Raised, "mailbox-failing:x", {"x", ""}, text);
    }).join();
    // The balloon shows the event's text unchanged.
    EXPECT_TRUE(waitFor([&] { return window->trayIcon().lastBalloon() == text.c_str(); }));
    // The spool alert, active since the earlier run, is cleared by its id with an empty detail
    // list.
    window->healthChanged(Event::Cleared, "spool-failed", {}, "Recovered: Spool");
    EXPECT_TRUE(waitFor([&] { return window->trayIcon().lastBalloon() == "Recovered: Spool"; }));
    EXPECT_TRUE(window->trayIcon().alerting());  // the mailbox still fails
    window->healthChanged(Event::Cleared, "mailbox-failing:x", {"x", ""}, "Recovered: " + text);
    // With the last active alert cleared, the error icon goes.
    EXPECT_TRUE(waitFor([&] { return !window->trayIcon().alerting(); }));
}

namespace {

// Opens the context menu of `list` at the row showing `text` and chooses `entry`.
void chooseFromRowMenu(CVelquorinDlg* window, QTreeWidget* list, const QString& text,
                       const char* entry) {
    // Column 4 is the description. The match must be unique so that the menu of the intended row
    // opens.
    const QList<QTreeWidgetItem*> rows = list->findItems(text, Qt::MatchContains, 4);
    // An ASSERT here ends only this helper; the test goes on, and its later checks fail instead.
    ASSERT_EQ(rows.size(), 1) << text.toStdString();
    // Emitting the signal at the row's centre does what a right click there would, without a real
    // mouse event.
    emit list->customContextMenuRequested(list->visualItemRect(rows[0]).center());
    // The menu is a child of the window with a fixed object name.
    auto* menu = window->findChild<QMenu*>("ActivityRoadMenu");
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == entry) chosen = action;
    }
    ASSERT_NE(chosen, nullptr) << entry;
    chosen->trigger();
    // Closing the menu and then delivering deferred deletions removes objects queued for deletion,
    // so the next findChild cannot return a stale menu.
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// A failed message: its download rows in the upper list, its pair under FAILED and its road in
// the journal. "Trace message" on any of its rows shows its road; "Send failed mail again"
// asks, then moves it back to RCV.
TEST_F(MainWindow, TracesTheMessageOfAnActivityRowAndSendsFailedMailAgain) {
    auto window = open(false);
    const WorkFolder folder = work_.folder();
    const SystemClock clock;
    // The journal records the message's road: queued as pair 0-1 with one recipient, then a
    // delivery that got a 550 reply to its RCPT TO.
    RoadJournal road(folder, clock);
    RoadQueued queued;
    queued.pair = "0-1";
    queued.server = "pop.example.org";
    queued.mailbox = "ann";
    queued.messageId = "m1@example.org";
    queued.sender = "A@EXAMPLE.ORG";
    queued.mode = "Default";
    queued.recipients = {{"OFFICE@LAN.EXAMPLE", "the Default mode: the mailbox's recipient"}};
    road.queued(queued);
    road.delivered(
        {"0-1", "127.0.0.1:25", "failed", {{"RCPT TO:<OFFICE@LAN.EXAMPLE>", 550, "550 no"}}});
    // The spool folders are created so that the pair's two files can be written under FAILED.
    Spool(folder).createFolders();
    writeBytes(work_.file("FAILED/0-1.rcp"), "A@EXAMPLE.ORG\nOFFICE@LAN.EXAMPLE\n");
    writeBytes(work_.file("FAILED/0-1.rcv"), "Subject: s\r\n\r\nbody\r\n");

    // The rows of its download and of its delivery, from worker threads as the sessions log
    // them: the download's first rows before its pair was queued.
    ActivityLog& log = window->activityLog();
    // The first two download rows are written before setPair, so the window must attach the pair
    // to them afterwards. Row 3, the oldest, is what the wait below checks.
    std::thread([&] {
        MessageActivity download(log, MessageActivity::Step::Download, "pop.example.org", "ann");
        download.write("Message From A@EXAMPLE.ORG of 20 bytes");
        download.write("Message Body downloaded");
        download.setPair("0-1");
        download.write("Saved " + work_.file("RCV/0-1.rcv") +
                       " with 1 Recipients from distribution list");
        log.WritePop3Log("POP3", "pop.example.org", "ann", "Logout from mailbox");
        MessageActivity delivery(log, MessageActivity::Step::Delivery, "127.0.0.1:25", "", "0-1");
        delivery.write("File 0-1 found");
        delivery.write("RCPT TO:<OFFICE@LAN.EXAMPLE>");
    }).join();
    auto* pop3 = control<QTreeWidget>(window.get(), MainWindowIds::kPop3ActivityList);
    auto* smtp = control<QTreeWidget>(window.get(), MainWindowIds::kSmtpActivityList);
    // Four POP3 rows, newest first: Logout at index 0, then the Saved, Body and From rows at
    // indexes 1 to 3.
    ASSERT_TRUE(waitFor([&] {
        return pop3->topLevelItemCount() == 4 && smtp->topLevelItemCount() == 2 &&
               !pop3->topLevelItem(3)->data(0, ActivityRoadMenu::kPairRole).toString().isEmpty();
    }));
    // The pair goes with each row, not as a column of its own.
    EXPECT_EQ(pop3->columnCount(), 5);
    for (int row = 1; row < 4; ++row) {
        // Each message row carries 0-1 in the pair role of column 0, while the Logout row carries
        // none.
        EXPECT_EQ(pop3->topLevelItem(row)->data(0, ActivityRoadMenu::kPairRole).toString(), "0-1")
            << pop3->topLevelItem(row)->text(4).toStdString();
    }
    EXPECT_TRUE(pop3->topLevelItem(0)->data(0, ActivityRoadMenu::kPairRole).toString().isEmpty());

    // Tracing a row of the same message from either list must show the same road.
    for (auto [list, row] : {std::pair{pop3, "Message From"}, std::pair{smtp, "RCPT TO"}}) {
        chooseFromRowMenu(window.get(), list, row, ActivityRoadMenu::kTraceEntry);
        auto* trace = window->findChild<QPlainTextEdit*>("TraceText");
        ASSERT_NE(trace, nullptr) << row;
        for (const char* line :
             {"Message <m1@example.org>", "downloaded from mailbox ann",
              "recipient OFFICE@LAN.EXAMPLE: the Default mode",
              "RCPT TO:<OFFICE@LAN.EXAMPLE>  ->  550 no", "Now: FAILED/0-1.rcv"}) {
            EXPECT_TRUE(trace->toPlainText().contains(line)) << line << "\n"
                                                             << trace->toPlainText().toStdString();
        }
        // The trace window is closed and deleted before the next pass, so findChild then finds the
        // new one.
        trace->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A row of no message says so instead.
    chooseFromRowMenu(window.get(), pop3, "Logout from mailbox", ActivityRoadMenu::kTraceEntry);
    ASSERT_FALSE(answers_.shown().empty());
    EXPECT_TRUE(answers_.shown().back().text.contains("belongs to no queued message"));
    EXPECT_EQ(window->findChild<QPlainTextEdit*>("TraceText"), nullptr);

    // Not while a pass runs: the window holds the folder, the pass would race the move.
    answers_.clearShown();
    answers_.answer(true);
    // workersBusy makes the window see a pass running.
    calls_.workersBusy = true;
    chooseFromRowMenu(window.get(), pop3, "Logout from mailbox", ActivityRoadMenu::kRequeueEntry);
    // Two boxes appear: the question, answered yes, then the refusal. The files stay under FAILED.
    ASSERT_EQ(answers_.shown().size(), 2u);
    EXPECT_TRUE(answers_.shown()[1].text.contains("Nothing was moved"));
    EXPECT_TRUE(std::filesystem::exists(work_.file("FAILED/0-1.rcv")));

    answers_.clearShown();
    answers_.answer(true);
    calls_.workersBusy = false;
    chooseFromRowMenu(window.get(), pop3, "Logout from mailbox", ActivityRoadMenu::kRequeueEntry);
    // With no pass running, the question is followed by a report of the move, and the .rcv file
    // has left FAILED for RCV.
    ASSERT_EQ(answers_.shown().size(), 2u);
    EXPECT_TRUE(answers_.shown()[0].question);
    EXPECT_TRUE(answers_.shown()[1].text.contains("FAILED/0-1 -> RCV/0-1"))
        << answers_.shown()[1].text.toStdString();
    EXPECT_TRUE(std::filesystem::exists(work_.file("RCV/0-1.rcv")));
    EXPECT_FALSE(std::filesystem::exists(work_.file("FAILED/0-1.rcv")));
}
