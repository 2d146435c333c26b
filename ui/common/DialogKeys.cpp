/*
 * Decides what Enter or Return does in a dialog. handleEnter clicks the focused button when it is
 * one of the caller's chosen buttons, and otherwise moves the focus to the next control in tab
 * order. plainButtons clears "auto default" and "default" on every push button, so a focused push
 * button passes Enter on to the dialog's keyPressEvent, which calls handleEnter.
 */
#include "ui/common/DialogKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

bool DialogKeys::handleEnter(QWidget* dialog, QKeyEvent* event,
                             const QList<QAbstractButton*>& activating) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    // Any modifier other than the keypad one, such as Shift+Enter, leaves the key to the caller;
    // keypad Enter carries KeypadModifier, so it is masked out.
    if (event->modifiers() & ~(Qt::KeypadModifier)) return false;
    // The dialog's own focus widget: the one with the focus while the dialog is active.
    QWidget* focus = dialog->focusWidget();
    for (QAbstractButton* button : activating) {
        if (button && focus == button && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    if (focus && dialog->isAncestorOf(focus)) {
        // The walk stops when it comes back to the focus widget, so the focus stays put when no
        // other control qualifies.
        for (QWidget* next = focus->nextInFocusChain(); next != focus;
             next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() &&
                dialog->isAncestorOf(next) && next->window() == dialog) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // Enter counts as handled even when the focus could not move, so it never reaches QDialog's
    // default-button handling.
    return true;
}

void DialogKeys::plainButtons(QWidget* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}
