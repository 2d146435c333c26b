// GatewayWindow: everything the engine asks of the gateway's main window, and nothing more.
//
// The engine knows no toolkit: run control, the download and upload sessions and the activity
// log reach the window only through this interface. The desktop program implements it with Qt
// widgets; tests implement it with a recorder and a manual clock, so the whole schedule runs in
// milliseconds.
//
// Threads: the output calls (status lines, tooltip, activity rows) are made from the user-
// interface thread and from both worker threads; an implementation must accept them from any
// thread, keep their order per calling thread, and must not block waiting for the user-interface
// thread (hand the change over with a queued call). Button states, timers, posted messages,
// questions and notices are asked for by run control; timers and posted messages may also come
// from a worker at its end. askYesNo and showNotice are called on the user-interface thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/log/ActivityRow.h"

class GatewayWindow {
public:
    // The two status lines: run control, dial-up and POP3 ("Dialup/Pop3:"), and the SMTP upload
    // ("Local Smtp:").
    enum class StatusLine { Pop3 = 1004, Smtp = 1006 };
    // The two activity lists: POP3 and dial-up above, SMTP below.
    enum class ActivityListId { Pop3 = 1000, Smtp = 1007 };
    enum class Button { DownloadNow = 1005, StartStop = 1003, Configure = 1001, Exit = 1002 };

    // The window timers run control arms; each is one-shot in use: its handler kills it first.
    enum class Timer {
        Schedule = 100,
        DialTimeout = 101,
        Upload = 102,
        StopTimeout = 103,
        MaxConnection = 104
    };

    // Messages posted to the window; the window calls them back on its own thread, in order.
    // TrayNotify and ShowMain are the desktop window's own; run control handles the others.
    enum class Message : unsigned {
        Dial = 2024,
        Connected = 2025,
        StartUpload = 2027,
        RunStopped = 2028,
        TrayNotify = 2029,
        ShowMain = 2030,
        DialupEvent = 52429,
    };

    virtual ~GatewayWindow() = default;

    virtual void setStatusText(StatusLine line, std::string_view text) = 0;
    // The notification-area icon's tooltip (at most 127 characters are shown).
    virtual void setTooltip(std::string_view text) = 0;

    // A row was added at the top (row 0) of `list`; afterwards the list keeps only its first
    // `rowCount` rows (the oldest ones at the bottom go). ActivityLog calls this.
    virtual void activityRowAdded(ActivityListId list, const ActivityRow& row,
                                  std::size_t rowCount) = 0;

    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // "&Start" while stopped, "&Stop" while running.
    virtual void setStartStopText(std::string_view text) = 0;

    // A Yes/No question with the caption "VelquorinMail" and No as the default; true for Yes.
    virtual bool askYesNo(std::string_view question) = 0;
    // A notice with the caption "VelquorinMail" and an OK button.
    virtual void showNotice(std::string_view text) = 0;

    // Arms (or re-arms) the timer `id` to fire after `period`; killTimer disarms it. A fired timer
    // stays armed until killed, like a window timer; handlers kill it first.
    virtual void setTimer(Timer id, std::chrono::milliseconds period) = 0;
    virtual void killTimer(Timer id) = 0;

    // Queues `message` with its two parameters for the window's own thread.
    virtual void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
