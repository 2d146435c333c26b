// Helpers of the widget tests: the application object, finding controls by id, answering the
// modal editors, and a run control that only records what the window hands it.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/main/RunControlLink.h"

// The one QApplication of the test program (offscreen), created on first use.
QApplication& testApplication();

// The child of `parent` with object name `id` (a control id) and type T; fails the test if none.
template <class T>
T* control(const QObject* parent, int id) {
    T* found = parent->findChild<T*>(QString::number(id));
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}

// The child of `parent` whose object name is a setting's key (a box made from a settings table's
// row, CSettingBox) and type T; fails the test if none.
template <class T>
T* control(const QObject* parent, std::string_view key) {
    T* found = parent->findChild<T*>(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
    EXPECT_NE(found, nullptr) << "no control " << key;
    return found;
}

// Waits (running the event loop) until `condition` holds; false after `ms` milliseconds.
bool waitFor(const std::function<bool()>& condition, int ms = 5000);

// Runs `act` on the next modal dialog of type T once it is open (from a timer, since
// the code under test is then inside the dialog's own event loop).
void onNextModal(std::function<bool(QWidget*)> act);
template <class T>
void whenModal(std::function<void(T*)> act) {
    onNextModal([act](QWidget* widget) {
        T* dialog = qobject_cast<T*>(widget);
        if (!dialog) return false;
        act(dialog);
        return true;
    });
}

// A run control that records every call.
class RecordingRunControl : public RunControlLink {
public:
    struct Calls {
        int startStop = 0;
        int downloadNow = 0;
        std::vector<GatewayHost::Timer> timers;
        std::vector<GatewayHost::Message> messages;
        bool workersBusy = false;  // a download or upload runs
    };
    explicit RecordingRunControl(Calls& calls) : calls_(calls) {}
    void startStop() override { ++calls_.startStop; }
    void downloadNow() override { ++calls_.downloadNow; }
    void timerFired(GatewayHost::Timer id) override { calls_.timers.push_back(id); }
    void messagePosted(GatewayHost::Message message, std::uintptr_t, std::intptr_t) override {
        calls_.messages.push_back(message);
    }
    bool workersIdle() override { return !calls_.workersBusy; }

private:
    Calls& calls_;
};
