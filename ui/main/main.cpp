// VelquorinMail: the POP3-to-SMTP mail gateway's desktop program. It works in the current
// directory; its only argument is --version, which prints the version and needs no display.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "apps/common/AppVersion.h"
#include "support/CrashDump.h"
#include "ui/main/CVelquorinApp.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velquorin %s\n", kAppVersion);
        return 0;
    }
    // A fault on this thread, from here on, leaves a dump file in the work folder.
    CrashDump::install();
    QApplication application(argc, argv);
    QApplication::setApplicationName("VelquorinMail");
    QApplication::setApplicationVersion(kAppVersion);
    QApplication::setDesktopFileName("velquorin");
    return CVelquorinApp().run();
}
