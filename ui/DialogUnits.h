// DialogUnits: the dialog-unit layouts of the windows turned into pixels.
//
// The windows were drawn in dialog units of an 8-point dialog font whose average character is
// 6 x 13 pixels: a horizontal unit is a quarter and a vertical unit an eighth of that. Pure
// functions, any thread.
#pragma once

#include <QRect>

class DialogUnits {
public:
    static constexpr int x(int units) { return (units * 6 + 2) / 4; }
    static constexpr int y(int units) { return (units * 13 + 4) / 8; }
    static constexpr QRect rect(int left, int top, int width, int height) {
        return QRect(x(left), y(top), x(width), y(height));
    }
};
