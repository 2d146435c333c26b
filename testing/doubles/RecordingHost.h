// RecordingHost: a GatewayHost that records every call, for tests of the engine and of its hosts,
// and lets a test wait, with a generous bound, for what worker threads do.
//
// Timers are only recorded (armed with their period, or killed); the test fires them. Posted
// messages queue up until the test delivers them, as the host's own thread would. Questions are
// answered from prepared answers (No when none is left). Thread-safe, since the engine calls its
// host from worker threads too; every change wakes the waiters.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/control/GatewayHost.h"
#include "platform/Mutex.h"

class RecordingHost : public GatewayHost {
public:
    struct Posted {
        Message message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Posted&) const = default;
    };
    struct Row {
        ActivityListId list;
        ActivityRow row;
        std::size_t rowCount;  // the rows the list keeps after this one was added
    };

    // How long a test waits for a worker thread before it fails.
    static constexpr std::chrono::seconds kPatience{20};

    void setStatusText(StatusLine line, std::string_view text) override {
        Changing change(*this);
        status_[line].emplace_back(text);
    }
    void setTooltip(std::string_view text) override {
        Changing change(*this);
        tooltips_.emplace_back(text);
    }
    void activityRowAdded(ActivityListId list, const ActivityRow& row,
                          std::size_t rowCount) override {
        Changing change(*this);
        rows_.push_back({list, row, rowCount});
    }
    void setButtonEnabled(Button button, bool enabled) override {
        Changing change(*this);
        buttons_[button] = enabled;
    }
    void setStartStopText(std::string_view text) override {
        Changing change(*this);
        startStopText_ = text;
    }
    void runStarted() override {
        Changing change(*this);
        running_ = true;
    }
    void runStopped() override {
        Changing change(*this);
        running_ = false;
    }
    bool askYesNo(std::string_view question) override {
        std::function<void()> hook;
        {
            MutexLock lock(mutex_);
            hook = questionHook_;
        }
        if (hook) hook();  // what happens while the question is open
        Changing change(*this);
        questions_.emplace_back(question);
        if (answers_.empty()) return false;
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void showNotice(std::string_view text) override {
        Changing change(*this);
        notices_.emplace_back(text);
    }
    void setTimer(Timer id, std::chrono::milliseconds period) override {
        Changing change(*this);
        timers_[id] = period;
    }
    void killTimer(Timer id) override {
        Changing change(*this);
        timers_.erase(id);
    }
    void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) override {
        Changing change(*this);
        posted_.push_back({message, wParam, lParam});
    }
    struct HealthNote {
        HealthEvent event;
        std::string condition;
        std::string text;
    };
    void healthChanged(HealthEvent event, std::string_view condition, const MailboxKey&,
                       std::string_view text) override {
        Changing change(*this);
        health_.push_back({event, std::string(condition), std::string(text)});
    }
    std::vector<HealthNote> healthNotes() const {
        MutexLock lock(mutex_);
        return health_;
    }

    // Preparing answers.
    void answer(bool yes) {
        Changing change(*this);
        answers_.push_back(yes);
    }
    // Runs `hook` on the asking thread while each question is open (as a modal dialog's event
    // loop would run other work).
    void whileAsking(std::function<void()> hook) {
        Changing change(*this);
        questionHook_ = std::move(hook);
    }

    // What happened so far.
    std::vector<std::string> status(StatusLine line = StatusLine::Pop3) const {
        MutexLock lock(mutex_);
        auto it = status_.find(line);
        return it == status_.end() ? std::vector<std::string>{} : it->second;
    }
    std::string lastStatus(StatusLine line = StatusLine::Pop3) const {
        std::vector<std::string> texts = status(line);
        return texts.empty() ? std::string() : texts.back();
    }
    std::vector<std::string> tooltips() const {
        MutexLock lock(mutex_);
        return tooltips_;
    }
    std::string lastTooltip() const {
        MutexLock lock(mutex_);
        return tooltips_.empty() ? std::string() : tooltips_.back();
    }
    std::vector<Row> rows() const {
        MutexLock lock(mutex_);
        return rows_;
    }
    // The descriptions logged with `type`, oldest first.
    std::vector<std::string> logged(std::string_view type) const {
        std::vector<std::string> texts;
        for (const Row& row : rows())
            if (row.row.type == type) texts.push_back(row.row.description);
        return texts;
    }
    std::optional<bool> enabled(Button button) const {
        MutexLock lock(mutex_);
        auto it = buttons_.find(button);
        if (it == buttons_.end()) return std::nullopt;
        return it->second;
    }
    std::string startStopText() const {
        MutexLock lock(mutex_);
        return startStopText_;
    }
    // Between runStarted and runStopped.
    bool running() const {
        MutexLock lock(mutex_);
        return running_;
    }
    std::vector<std::string> questions() const {
        MutexLock lock(mutex_);
        return questions_;
    }
    std::vector<std::string> notices() const {
        MutexLock lock(mutex_);
        return notices_;
    }
    std::optional<std::chrono::milliseconds> timer(Timer id) const {
        MutexLock lock(mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end()) return std::nullopt;
        return it->second;
    }
    bool armed(Timer id) const { return timer(id).has_value(); }

    // The queued messages, taken out of the queue.
    std::vector<Posted> takePosted() {
        MutexLock lock(mutex_);
        std::vector<Posted> taken(posted_.begin(), posted_.end());
        posted_.clear();
        return taken;
    }
    std::vector<Posted> pending() const {
        MutexLock lock(mutex_);
        return {posted_.begin(), posted_.end()};
    }

    // Waits until `message` is queued.
    bool waitForPosted(Message message) EXCLUDES(mutex_) {
        return waitFor([&]() REQUIRES(mutex_) {
            for (const Posted& p : posted_)
                if (p.message == message) return true;
            return false;
        });
    }
    bool waitForArmed(Timer id) EXCLUDES(mutex_) {
        return waitFor([&]() REQUIRES(mutex_) { return timers_.count(id) != 0; });
    }
    bool waitForTooltip(std::string_view text) EXCLUDES(mutex_) {
        return waitFor(
            [&]() REQUIRES(mutex_) { return !tooltips_.empty() && tooltips_.back() == text; });
    }

private:
    // Holds the host's lock for a change and wakes the waiters once the change is made.
    class SCOPED_CAPABILITY Changing {
    public:
        explicit Changing(RecordingHost& host) ACQUIRE(host.mutex_) : host_(host) {
            host.mutex_.lock();
        }
        ~Changing() RELEASE() {
            host_.mutex_.unlock();
            host_.changed_.notify_all();
        }
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;

    private:
        RecordingHost& host_;
    };

    // Waits until `condition` (called under the host's lock, so it must not call back into the
    // host) holds; false after kPatience.
    template <typename Condition>
    bool waitFor(Condition condition) EXCLUDES(mutex_) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        MutexLock lock(mutex_);
        while (!condition()) {
            if (!lock.waitUntil(changed_, deadline)) return condition();
        }
        return true;
    }

    mutable Mutex mutex_;
    std::condition_variable changed_;
    std::map<StatusLine, std::vector<std::string>> status_ GUARDED_BY(mutex_);
    std::vector<std::string> tooltips_ GUARDED_BY(mutex_);
    std::vector<Row> rows_ GUARDED_BY(mutex_);
    std::map<Button, bool> buttons_ GUARDED_BY(mutex_);
    std::string startStopText_ GUARDED_BY(mutex_);
    bool running_ GUARDED_BY(mutex_) = false;
    std::deque<bool> answers_ GUARDED_BY(mutex_);
    std::function<void()> questionHook_ GUARDED_BY(mutex_);
    std::vector<std::string> questions_ GUARDED_BY(mutex_);
    std::vector<std::string> notices_ GUARDED_BY(mutex_);
    std::vector<HealthNote> health_ GUARDED_BY(mutex_);
    std::map<Timer, std::chrono::milliseconds> timers_ GUARDED_BY(mutex_);
    std::deque<Posted> posted_ GUARDED_BY(mutex_);
};

// Timer and message ids print as their numbers in failure messages.
inline std::ostream& operator<<(std::ostream& out, GatewayHost::Timer id) {
    return out << static_cast<int>(id);
}
inline std::ostream& operator<<(std::ostream& out, GatewayHost::Message message) {
    return out << static_cast<unsigned>(message);
}
