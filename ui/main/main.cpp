// VelquorinMail: the POP3-to-SMTP mail gateway's desktop program. It works in the current
// directory. --help and --version are answered before Qt starts, so they need no display.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "apps/common/AppVersion.h"
#include "support/CrashDump.h"
#include "ui/main/CVelquorinApp.h"

namespace {

constexpr const char* kUsage =
    "Usage: velquorin [--help | --version] [Qt options]\n"
    "The VelquorinMail gateway on the desktop. It works on the current directory: with a\n"
    "configuration (VLQRIN.CFG) there it starts the gateway at once and goes to the\n"
    "notification area; without one it opens the configuration dialog. One copy runs per\n"
    "user at a time, and one gateway per work folder (it holds VLQRIN.LCK there).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Qt's own options (for example -platform offscreen, -style NAME) are passed to Qt.\n"
    "See velquorin(1), velquorind(8) and velquorin-config(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velquorin %s\n", kAppVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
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
