// GatewayHost: everything run control asks of the program that hosts the gateway, and nothing
// more: the desktop program's main window, or the daemon's event loop and output.
//
// The engine knows no toolkit: run control and the dial-up connection reach their host only
// through this interface, the sessions and the log only through its ActivityDisplay part. Tests
// implement it with a recorder and a manual clock, so the whole schedule runs in milliseconds.
//
// Threads: the ActivityDisplay calls come from any thread (see there). Button states, timers,
// posted messages, questions, notices and the start and end of a run are asked for by run control
// on the user-interface thread; timers and posted messages may also come from a worker at its
// end. askYesNo and showNotice are called on the user-interface thread only, and never while run
// control holds its lock; runStarted and runStopped are called under it, so a host must not call
// back into run control from them (post instead).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "engine/log/ActivityDisplay.h"

class GatewayHost : public ActivityDisplay {
public:
    enum class Button { DownloadNow = 1005, StartStop = 1003, Configure = 1001, Exit = 1002 };

    // The timers run control arms; each is one-shot in use: its handler kills it first.
    enum class Timer {
        Schedule = 100,
        DialTimeout = 101,
        Upload = 102,
        StopTimeout = 103,
        MaxConnection = 104
    };

    // Messages posted to the host; it hands them back on its own thread, in order, to run
    // control. TrayNotify and ShowMain are the desktop window's own; run control ignores them.
    enum class Message : unsigned {
        Dial = 2024,
        Connected = 2025,
        StartUpload = 2027,
        RunStopped = 2028,
        TrayNotify = 2029,
        ShowMain = 2030,
        DialupEvent = 52429,
    };

    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // "&Start" while stopped, "&Stop" while running.
    virtual void setStartStopText(std::string_view text) = 0;

    // A run has started (Start found a configuration), and a run has stopped completely (both
    // workers ended or were given up). A host that must not end during a run asks these, never
    // the button's text.
    virtual void runStarted() = 0;
    virtual void runStopped() = 0;

    // A Yes/No question with the caption "VelquorinMail" and No as the default; true for Yes.
    virtual bool askYesNo(std::string_view question) = 0;
    // A notice with the caption "VelquorinMail" and an OK button.
    virtual void showNotice(std::string_view text) = 0;

    // Arms (or re-arms) the timer `id` to fire after `period`; killTimer disarms it. A fired timer
    // stays armed until killed, like a window timer; handlers kill it first.
    virtual void setTimer(Timer id, std::chrono::milliseconds period) = 0;
    virtual void killTimer(Timer id) = 0;

    // Queues `message` with its two parameters for the host's own thread.
    virtual void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
