// DialogUnits: the dialog-unit layouts of the windows turned into pixels.
//
// The windows were drawn in dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of a 13-pixel line. The horizontal unit
// follows the application font, so that texts drawn for an 8-point font still fit their
// buttons; the vertical one stays fixed, because the activity lists below are placed in pixels.
// User-interface thread only (it reads the application font).
#pragma once

#include <QRect>

class DialogUnits {
public:
    static int x(int units);
    static int y(int units) { return (units * 13 + 4) / 8; }
    static QRect rect(int left, int top, int width, int height) {
        return QRect(x(left), y(top), x(width), y(height));
    }
};
