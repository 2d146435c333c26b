#include "ui/main/CVelquorinApp.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>

#include "engine/files/WorkFolderLock.h"
#include "support/CrashDump.h"
#include "support/InstanceGuard.h"
#include "ui/common/CMessageBox.h"
#include "ui/main/AppIcon.h"

int CVelquorinApp::run(CVelquorinDlg::Options options) {
    // Held for the whole life of the process: the lock goes with it.
    static InstanceGuard guard;
    if (!guard.acquire()) return 0;
    // Held until the program ends: the service or a cron job on the same folder would deliver
    // every message a second time. A lock that cannot be taken at all stops us as well, unless
    // the folder itself is missing, which the window reports its own way.
    WorkFolderLock folderLock(WorkFolder(options.workFolder));
    const WorkFolderLock::Outcome locked = folderLock.acquire("velquorin");
    if (locked == WorkFolderLock::Outcome::InUse) {
        std::string text = folderLock.inUseText();
        text[0] = 'T';
        CMessageBox::notice(nullptr, CVelquorinDlg::kCaption,
                            QString::fromStdString(text) +
                                ".\n\nOnly one gateway can work on a folder at a time; stop that "
                                "one first.");
        return kWorkFolderInUse;
    }
    if (locked == WorkFolderLock::Outcome::Failed && folderLock.failure().errorNumber() != ENOENT) {
        CMessageBox::notice(nullptr, CVelquorinDlg::kCaption,
                            QString::fromStdString("Cannot lock the work folder: " +
                                                   folderLock.failure().toString()) +
                                ".\n\nWithout its lock another gateway could deliver every "
                                "message a second time.");
        return kWorkFolderInUse;
    }

    // The window hides itself in the notification area; only its closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon::icon());
    // A crash dump names the local time of the fault; keep its time-zone offset current across
    // changes of daylight saving time.
    QTimer timeZone;
    QObject::connect(&timeZone, &QTimer::timeout, &CrashDump::refreshTimeZone);
    timeZone.start(std::chrono::minutes(10));

    CVelquorinDlg window(std::move(options));
    QObject::connect(&window, &QDialog::finished, qApp, &QCoreApplication::quit);
    window.show();
    return QApplication::exec();
}
