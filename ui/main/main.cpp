// VelquorinMail: the POP3-to-SMTP mail gateway's desktop program. It works in the current
// directory and takes no arguments.
#include <QApplication>

#include "support/CrashDump.h"
#include "ui/main/CVelquorinApp.h"

int main(int argc, char** argv) {
    // A fault on this thread, from here on, leaves a dump file in the work folder.
    CrashDump::install();
    QApplication application(argc, argv);
    QApplication::setApplicationName("VelquorinMail");
    QApplication::setDesktopFileName("velquorin");
    return CVelquorinApp().run();
}
