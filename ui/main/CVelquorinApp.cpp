#include "ui/main/CVelquorinApp.h"

#include <QApplication>
#include <QTimer>

#include "support/CrashDump.h"
#include "support/InstanceGuard.h"
#include "ui/main/AppIcon.h"

int CVelquorinApp::run(CVelquorinDlg::Options options) {
    // Held for the whole life of the process: the lock goes with it.
    static InstanceGuard guard;
    if (!guard.acquire()) return 0;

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
