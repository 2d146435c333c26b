/*
 * Sends questions and notices either to real QMessageBox dialogs or, while an Answerer exists, to
 * its record and answer queue, through one pointer in this file.
 */
#include "ui/common/CMessageBox.h"

#include <QMessageBox>

namespace {
// Only the most recently constructed Answerer is reached, and destroying any Answerer clears the
// pointer.
CMessageBox::Answerer* answerer = nullptr;
}

CMessageBox::Answerer::Answerer() {
    answerer = this;
}
CMessageBox::Answerer::~Answerer() {
    answerer = nullptr;
}

bool CMessageBox::ask(QWidget* parent, const QString& caption, const QString& text) {
    if (answerer) {
        answerer->shown_.push_back({caption, text, true, {}});
        // A question with no queued answer counts as No, the same as the real box's default
        // button.
        if (answerer->answers_.empty()) return false;
        bool yes = answerer->answers_.front();
        answerer->answers_.pop_front();
        return yes;
    }
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void CMessageBox::notice(QWidget* parent, const QString& caption, const QString& text,
                         const QString& details) {
    if (answerer) {
        answerer->shown_.push_back({caption, text, false, details});
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}
