#include "tests/ui/UiTestSupport.h"

#include <QTimer>
#include <cstdlib>

namespace {

int argc = 1;
char name[] = "ui_tests";
char* argv[] = {name, nullptr};
QApplication* application = nullptr;

// The application goes when the tests end, before static destruction starts.
class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete application;
        application = nullptr;
    }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& testApplication() {
    if (!application) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = new QApplication(argc, argv);
    }
    return *application;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    return QTest::qWaitFor(condition, ms);
}

void onNextModal(std::function<bool(QWidget*)> act) {
    auto* timer = new QTimer(&testApplication());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // Any modal window that shows, not only the top one: a window-modal dialog opened
        // later may lie above it.
        for (QWidget* modal : QApplication::topLevelWidgets()) {
            if (modal->isVisible() && modal->isModal() && act(modal)) {
                timer->stop();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start();
}
