#include "ui/common/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

int DialogUnits::x(int units) {
    // The average width of the 52 letters, as the dialog manager measures a font; never narrower
    // than the 6 pixels of the font the windows were drawn with.
    static const int averageWidth = [] {
        const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        const int width = QFontMetrics(QApplication::font()).horizontalAdvance(letters);
        return std::max(6, (width / 26 + 1) / 2);
    }();
    return (units * averageWidth + 2) / 4;
}
