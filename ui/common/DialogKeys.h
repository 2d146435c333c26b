// DialogKeys: the Enter rule shared by the main window and the configuration dialog.
//
// Enter activates the focused button when it is one of the dialog's chosen buttons; on any other
// control it moves the focus to the next control in tab order. Buttons of these dialogs are not
// "auto default", so Enter reaches the dialog. User-interface thread only.
#pragma once

#include <QList>

class QAbstractButton;
class QKeyEvent;
class QWidget;

class DialogKeys {
public:
    // True when the event was Enter or Return and has been handled.
    static bool handleEnter(QWidget* dialog, QKeyEvent* event,
                            const QList<QAbstractButton*>& activating);
    // Turns off "auto default" on every push button under `dialog`.
    static void plainButtons(QWidget* dialog);
};
