// RecordingWindow: a GatewayHost that records every call, for tests of the engine.
//
// Questions are answered from a queue of prepared answers (No when it runs out); timers are
// recorded as armed or killed; posted messages are queued for the test to deliver. Thread-safe,
// since the engine calls the window from worker threads too.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/control/GatewayHost.h"

class RecordingWindow : public GatewayHost {
public:
    struct Posted {
        Message message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    struct AddedRow {
        ActivityListId list;
        ActivityRow row;
        std::size_t rowCount;
    };

    void setStatusText(StatusLine line, std::string_view text) override {
        std::lock_guard lock(mutex_);
        statusTexts[line].emplace_back(text);
    }
    void setTooltip(std::string_view text) override {
        std::lock_guard lock(mutex_);
        tooltips.emplace_back(text);
    }
    void activityRowAdded(ActivityListId list, const ActivityRow& row,
                          std::size_t rowCount) override {
        std::lock_guard lock(mutex_);
        addedRows.push_back({list, row, rowCount});
    }
    void setButtonEnabled(Button button, bool enabled) override {
        std::lock_guard lock(mutex_);
        buttonEnabled[button] = enabled;
    }
    void setStartStopText(std::string_view text) override {
        std::lock_guard lock(mutex_);
        startStopText = text;
    }
    void runStarted() override {}
    void runStopped() override {}
    bool askYesNo(std::string_view question) override {
        std::lock_guard lock(mutex_);
        questions.emplace_back(question);
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showNotice(std::string_view text) override {
        std::lock_guard lock(mutex_);
        notices.emplace_back(text);
    }
    void setTimer(Timer id, std::chrono::milliseconds period) override {
        std::lock_guard lock(mutex_);
        armedTimers[id] = period;
    }
    void killTimer(Timer id) override {
        std::lock_guard lock(mutex_);
        armedTimers.erase(id);
    }
    void postMessage(Message message, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        posted.push_back({message, wParam, lParam});
    }

    std::map<StatusLine, std::vector<std::string>> statusTexts;
    std::vector<std::string> tooltips;
    std::vector<AddedRow> addedRows;
    std::map<Button, bool> buttonEnabled;
    std::string startStopText;
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> notices;
    std::map<Timer, std::chrono::milliseconds> armedTimers;
    std::deque<Posted> posted;

private:
    std::mutex mutex_;
};
