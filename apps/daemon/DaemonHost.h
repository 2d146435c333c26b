// DaemonHost: the gateway's host when there is no desktop: every step of the gateway becomes one
// line of output, Stop questions are answered Yes, and timers and posted messages run on the
// daemon's EventLoop.
//
// A step is an activity entry: "24-12 09:05:03 POP3 pop.example.com alice Login successfull"
// (the entry's own line ends, a reply's CR LF, are not written). The engine shows most steps on a
// status line or the tooltip as well, just before or after their entry, on the same thread; such
// a text is written once, as the entry. A status text of its own is written as
// "Dialup/Pop3: Next download at 10:00:00" or "Local Smtp: ...", a tooltip of its own as its text
// ("VelquorinMail - Running"); a status or tooltip text equal to the one before is not repeated.
// To tell the two apart, a status or tooltip text waits for the calling thread's next call: the
// entry with the same text drops it, anything else writes it first. On the loop's thread it is
// written at the latest when the task in hand ends. The daily log files are written by the
// ActivityLog as on the desktop, untouched by this.
//
// Lines go to `out`, or to the line writer when one is set (the journal, with each line's
// priority and mailbox).
//
// Threads: the output calls may come from any thread and are written whole, one line at a time;
// posted messages are handed to `onMessage` on the loop's thread.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "apps/daemon/EventLoop.h"
#include "apps/daemon/ServiceLine.h"
#include "engine/control/GatewayHost.h"
#include "platform/Mutex.h"

class DaemonHost final : public GatewayHost {
public:
    using MessageHandler = std::function<void(Message, std::uintptr_t, std::intptr_t)>;
    using LineWriter = std::function<void(const ServiceLine&)>;

    DaemonHost(EventLoop& loop, std::ostream& out) : loop_(loop), out_(out) {}
    ~DaemonHost() override;

    // Where posted messages go; set before the loop runs.
    void setMessageHandler(MessageHandler handler) { onMessage_ = std::move(handler); }
    // Told each time a run has stopped completely; set before the loop runs. Called under run
    // control's lock: the handler must post what it does with run control.
    void setRunStoppedHandler(std::function<void()> handler) { onRunStopped_ = std::move(handler); }
    // Where lines go instead of `out`; set before the loop runs.
    void setLineWriter(LineWriter writer) { writer_ = std::move(writer); }

    void setStatusText(StatusLine line, std::string_view text) override;
    void setTooltip(std::string_view text) override;
    void activityRowAdded(ActivityListId list, const ActivityRow& row,
                          std::size_t rowCount) override;
    void setButtonEnabled(Button, bool) override {}
    void setStartStopText(std::string_view) override {}
    void runStarted() override {}
    void runStopped() override {
        if (onRunStopped_) onRunStopped_();
    }
    bool askYesNo(std::string_view question) override;
    void showNotice(std::string_view text) override;
    void setTimer(Timer id, std::chrono::milliseconds period) override;
    void killTimer(Timer id) override;
    void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) override;

    // Writes one line of the daemon's own (not the engine's) to the same output.
    void writeLine(std::string_view text, int priority = ServiceLine::kInfo) EXCLUDES(mutex_);
    // An alert that begins or a fault of the health keeping is an error line, a cleared alert a
    // notice; an alert about a mailbox carries the mailbox and its server.
    void healthChanged(HealthEvent event, std::string_view condition, const MailboxKey& mailbox,
                       std::string_view text) override;
    // Writes what still waits for its thread's next call (see above).
    void flush() EXCLUDES(mutex_);

private:
    // A status or tooltip text not written yet.
    struct Held {
        std::string line;  // as it will be written
        std::string text;
    };

    // What shows a text that is held: a status line or the tooltip.
    enum class Shown { Pop3Status, SmtpStatus, Tooltip };

    // Holds `text` for the calling thread unless `shown` shows it already or a held text has it.
    void hold(Shown shown, std::string_view prefix, std::string_view text) EXCLUDES(mutex_);
    // The text `shown` showed last.
    std::string& lastShown(Shown shown) REQUIRES(mutex_);
    // Writes the calling thread's held texts, except one equal to `step` (an entry's text).
    void release(std::thread::id thread, std::string_view step) EXCLUDES(mutex_);
    // Writes one line; the lock keeps the lines whole.
    void emit(ServiceLine line) REQUIRES(mutex_);

    EventLoop& loop_;
    std::ostream& out_;
    MessageHandler onMessage_;
    std::function<void()> onRunStopped_;
    LineWriter writer_;
    Mutex mutex_;
    std::map<std::thread::id, std::vector<Held>> held_ GUARDED_BY(mutex_);
    std::string lastPop3Status_ GUARDED_BY(mutex_);
    std::string lastSmtpStatus_ GUARDED_BY(mutex_);
    std::string lastTooltip_ GUARDED_BY(mutex_);
};
