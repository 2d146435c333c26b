// CVelquorinApp: the application object: applies the single-instance guard, then runs the main
// window until it closes. Used once, by main(), on the user-interface thread.
#pragma once

#include "ui/main/CVelquorinDlg.h"

class CVelquorinApp {
public:
    // The program's exit code: 0 also when another copy already runs (this one shows nothing).
    // `application` must exist; `options` go to the main window.
    int run(CVelquorinDlg::Options options = {});
};
