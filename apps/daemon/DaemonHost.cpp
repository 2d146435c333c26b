/*
 * Turns the engine's host calls into output lines. Status and tooltip texts are not written at
 * once: hold keeps them per calling thread in held_, and that thread's next call releases them. A
 * held text equal to a new activity entry's text is dropped, so the step is written once.
 * lastShown remembers each display's text so that repeats are skipped. Every line goes through
 * emit under mutex_, so lines from several threads never interleave.
 */
#include "apps/daemon/DaemonHost.h"

#include <algorithm>

namespace {

// One entry, one line: a reply's line end is dropped and a line break inside becomes a space.
std::string oneLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    std::string line(text);
    // Each line break inside becomes one space: "a\r\nb" gives "a  b", while "+OK\r\n" loses its
    // CR LF at the end.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

}  // namespace

DaemonHost::~DaemonHost() {
    // Texts still held are written rather than lost.
    flush();
}

void DaemonHost::emit(ServiceLine line) {
    if (writer_) {
        writer_(line);
    } else {
        out_ << line.text << std::endl;  // flushed: a service's output goes to its journal
    }
}

std::string& DaemonHost::lastShown(Shown shown) {
    switch (shown) {
        case Shown::Pop3Status:
            return lastPop3Status_;
        case Shown::SmtpStatus:
            return lastSmtpStatus_;
        case Shown::Tooltip:
            break;
    }
    return lastTooltip_;
}

void DaemonHost::hold(Shown shown, std::string_view prefix, std::string_view shownText) {
    const std::string text = oneLine(shownText);
    std::thread::id thread = std::this_thread::get_id();
    bool armFlush = false;
    {
        MutexLock lock(mutex_);
        std::string& last = lastShown(shown);
        std::vector<Held>& held = held_[thread];
        // An unchanged text is not held. held_[thread] may be left as an empty list, which the
        // next release erases.
        if (last == text) return;
        const bool alreadyHeld =
            std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.text == text; });
        last = text;
        if (alreadyHeld) return;
        // Only the first text held on the loop's thread posts a release. The posted task runs
        // after the current one, so that is the latest point at which its held texts are written;
        // texts held on other threads wait for that thread's next call.
        armFlush = held.empty() && loop_.runsOnThisThread();
        held.push_back(Held{std::string(prefix) + text, text});
    }
    // The entry that follows a text on the loop's thread comes within the same task.
    if (armFlush) loop_.post([this, thread] { release(thread, {}); });
}

// Each held text gets the priority its wording implies as a step. The thread's list is emitted and
// erased under one lock.
void DaemonHost::release(std::thread::id thread, std::string_view step) {
    MutexLock lock(mutex_);
    auto it = held_.find(thread);
    if (it == held_.end()) return;
    for (const Held& h : it->second) {
        if (h.text != step) emit(ServiceLine{ServiceLine::priorityOfStep(h.text), h.line, {}, {}});
    }
    held_.erase(it);
}

void DaemonHost::flush() {
    std::vector<std::thread::id> threads;
    {
        MutexLock lock(mutex_);
        // The ids are gathered first because release takes mutex_ itself.
        for (const auto& [thread, held] : held_) threads.push_back(thread);
    }
    for (std::thread::id thread : threads) release(thread, {});
}

void DaemonHost::writeLine(std::string_view text, int priority) {
    // This thread's held texts come out before the line, keeping the order in which the engine
    // called.
    release(std::this_thread::get_id(), {});
    MutexLock lock(mutex_);
    emit(ServiceLine{priority, std::string(text), {}, {}});
}

void DaemonHost::healthChanged(HealthEvent event, std::string_view, const MailboxKey& mailbox,
                               std::string_view text) {
    ServiceLine line;
    switch (event) {
        case HealthEvent::Raised:
            line = {ServiceLine::kError, "Alert: " + std::string(text), {}, {}};
            break;
        case HealthEvent::Cleared:
            line = {ServiceLine::kNotice, "Recovered: " + std::string(text), {}, {}};
            break;
        case HealthEvent::Problem:
            line = {ServiceLine::kError, "Health: " + std::string(text), {}, {}};
            break;
    }
    line.server = mailbox.server;
    line.mailbox = mailbox.mailbox;
    release(std::this_thread::get_id(), {});
    MutexLock lock(mutex_);
    emit(line);
}

void DaemonHost::setStatusText(StatusLine line, std::string_view text) {
    if (line == StatusLine::Smtp) {
        hold(Shown::SmtpStatus, "Local Smtp: ", text);
    } else {
        hold(Shown::Pop3Status, "Dialup/Pop3: ", text);
    }
}

void DaemonHost::setTooltip(std::string_view text) {
    hold(Shown::Tooltip, "", text);
}

void DaemonHost::activityRowAdded(ActivityListId, const ActivityRow& row, std::size_t) {
    std::string description = oneLine(row.description);
    // A held status equal to this entry's description is dropped. For example, "Login successfull"
    // shown and then logged gives one line.
    release(std::this_thread::get_id(), description);
    std::string line = row.time + " " + row.type;
    for (const std::string* part :
         {&row.server, &row.name, static_cast<const std::string*>(&description)}) {
        if (!part->empty()) line += " " + *part;
    }
    MutexLock lock(mutex_);
    // For the journal, DUN rows carry no server, and only POP3 rows carry a mailbox name.
    emit(ServiceLine{ServiceLine::priorityOfStep(description), line,
                     row.type == "DUN" ? std::string() : row.server,
                     row.type == "POP3" ? row.name : std::string()});
}

bool DaemonHost::askYesNo(std::string_view question) {
    writeLine(std::string(question) + " Yes", ServiceLine::kNotice);
    return true;
}

void DaemonHost::showNotice(std::string_view text) {
    // A notice is worth more than a step; one that tells of a failure is an error.
    const int priority = ServiceLine::priorityOfStep(text);
    writeLine(text, priority == ServiceLine::kInfo ? ServiceLine::kNotice : priority);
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
