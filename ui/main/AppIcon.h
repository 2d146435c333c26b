// AppIcon: the program's icon, a closed envelope with an arrow, drawn at every size it is asked
// for. User-interface thread only (it paints with QPainter).
#pragma once

#include <QIcon>
#include <QPixmap>

class AppIcon {
public:
    static QIcon icon();
    static QPixmap pixmap(int size);
    // The same with a red mark, shown while an alert condition is active.
    static QIcon errorIcon();
    static QPixmap errorPixmap(int size);
};
