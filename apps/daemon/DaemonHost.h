// DaemonHost: the gateway's host when there is no desktop: every activity entry and every
// change of a status line or of the tooltip becomes one line of output (the same texts), Stop
// questions are answered Yes, and timers and posted messages run on the daemon's EventLoop.
//
// Lines look like "24-12 09:05:03 POP3 pop.example.com alice Login successfull" for activity
// entries, "Dialup/Pop3: Start downloading" and "Local Smtp: ..." for the status lines and
// "Tooltip: VelquorinMail - Running" for the tooltip; a status or tooltip text equal to the one
// before is not repeated. The daily log files are written by the ActivityLog as on the desktop.
//
// Threads: the output calls may come from any thread and are written whole, one line at a time;
// posted messages are handed to `onMessage` on the loop's thread.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "apps/daemon/EventLoop.h"
#include "engine/control/GatewayHost.h"

class DaemonHost final : public GatewayHost {
public:
    using MessageHandler = std::function<void(Message, std::uintptr_t, std::intptr_t)>;

    DaemonHost(EventLoop& loop, std::ostream& out) : loop_(loop), out_(out) {}

    // Where posted messages go; set before the loop runs.
    void setMessageHandler(MessageHandler handler) { onMessage_ = std::move(handler); }
    // Told each time a run has stopped completely; set before the loop runs. Called under run
    // control's lock: the handler must post what it does with run control.
    void setRunStoppedHandler(std::function<void()> handler) { onRunStopped_ = std::move(handler); }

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
    void writeLine(std::string_view text);

private:
    // Writes `prefix` + `text` unless `last` already holds `text`.
    void writeChange(std::string& last, std::string_view prefix, std::string_view text);

    EventLoop& loop_;
    std::ostream& out_;
    MessageHandler onMessage_;
    std::function<void()> onRunStopped_;
    std::mutex mutex_;
    std::string lastPop3Status_;
    std::string lastSmtpStatus_;
    std::string lastTooltip_;
};
