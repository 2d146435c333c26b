#include "apps/daemon/DaemonHost.h"

void DaemonHost::writeChange(std::string& last, std::string_view prefix, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (last == text) return;
    last = text;
    out_ << prefix << text << std::endl;  // flushed: a service's output goes to its journal
}

void DaemonHost::writeLine(std::string_view text) {
    std::lock_guard lock(mutex_);
    out_ << text << std::endl;
}

void DaemonHost::setStatusText(StatusLine line, std::string_view text) {
    if (line == StatusLine::Smtp) {
        writeChange(lastSmtpStatus_, "Local Smtp: ", text);
    } else {
        writeChange(lastPop3Status_, "Dialup/Pop3: ", text);
    }
}

void DaemonHost::setTooltip(std::string_view text) {
    writeChange(lastTooltip_, "Tooltip: ", text);
}

void DaemonHost::activityRowAdded(ActivityListId, const ActivityRow& row, std::size_t) {
    std::string line = row.time + " " + row.type;
    for (const std::string* part : {&row.server, &row.name, &row.description}) {
        if (!part->empty()) line += " " + *part;
    }
    writeLine(line);
}

bool DaemonHost::askYesNo(std::string_view question) {
    writeLine(std::string(question) + " Yes");
    return true;
}

void DaemonHost::showNotice(std::string_view text) {
    writeLine(text);
}

void DaemonHost::setTimer(Timer id, std::chrono::milliseconds period) {
    loop_.setTimer(static_cast<int>(id), period);
}

void DaemonHost::killTimer(Timer id) {
    loop_.killTimer(static_cast<int>(id));
}

void DaemonHost::postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) {
    loop_.post([this, message, wParam, lParam] {
        if (onMessage_) onMessage_(message, wParam, lParam);
    });
}
