// CVelquorinApp: the application object: applies the single-instance guard, takes the work
// folder's lock (WorkFolderLock; when another gateway holds the folder it says which in a message
// box and ends), then runs the main window until it closes. Used once, by main(), on the
// user-interface thread.
#pragma once

#include "ui/main/CVelquorinDlg.h"

class CVelquorinApp {
public:
    // A gateway (the service, a --once run) holds the work folder; the same status as velquorind's.
    static constexpr int kWorkFolderInUse = 3;

    // The program's exit code: 0 also when another copy already runs (this one shows nothing).
    // `application` must exist; `options` go to the main window.
    int run(CVelquorinDlg::Options options = {});
};
