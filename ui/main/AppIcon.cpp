/*
 * Paints the program's icon with QPainter on a transparent square pixmap. Every coordinate is a
 * fraction of the size, so one drawing serves all sizes. The error variant paints a mark over that
 * same pixmap, and icon() and errorIcon() bundle eight sizes into one QIcon.
 */
#include "ui/main/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap AppIcon::pixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // At least one pixel, so small sizes still show a stroke: at 16 pixels s/24 is about 0.67, so
    // 1.0 is used; at 48 pixels it is 2.
    const qreal pen = std::max<qreal>(1.0, s / 24.0);

    // The envelope.
    QRectF body(s * 0.06, s * 0.22, s * 0.88, s * 0.60);
    painter.setPen(QPen(QColor(0x1f, 0x3a, 0x68), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xf4, 0xf1, 0xe6));
    painter.drawRoundedRect(body, s * 0.05, s * 0.05);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    // The flap's point sits at the body's centre x and 55% of its height down. With the top at
    // 0.22 s and the height at 0.60 s, that is 0.55 s.
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.55);
    flap.lineTo(body.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);

    // The arrow of the gateway: mail passing through.
    QPainterPath arrow;
    // The arrow is centred at 0.74 s. Its shaft is 0.18 s thick and runs from 0.46 s to 0.70 s,
    // then a head 0.36 s tall reaches 0.96 s.
    const qreal y = s * 0.74;
    arrow.moveTo(s * 0.46, y - s * 0.09);
    arrow.lineTo(s * 0.70, y - s * 0.09);
    arrow.lineTo(s * 0.70, y - s * 0.18);
    arrow.lineTo(s * 0.96, y);
    arrow.lineTo(s * 0.70, y + s * 0.18);
    arrow.lineTo(s * 0.70, y + s * 0.09);
    arrow.lineTo(s * 0.46, y + s * 0.09);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, pen * 0.8));
    painter.setBrush(QColor(0xd0, 0x5a, 0x1e));
    painter.drawPath(arrow);
    return pixmap;
}

QIcon AppIcon::icon() {
    QIcon icon;
    // Each listed size is painted exactly rather than scaled, and QIcon chooses among these
    // pixmaps by the size asked.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(pixmap(size));
    return icon;
}

QPixmap AppIcon::errorPixmap(int size) {
    QPixmap pixmap = AppIcon::pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A red disc with a white bar at the top right: something needs attention.
    const QRectF disc(s * 0.52, 0, s * 0.48, s * 0.48);
    painter.setPen(QPen(Qt::white, std::max<qreal>(1.0, s / 32.0)));
    painter.setBrush(QColor(0xc6, 0x1c, 0x1c));
    painter.drawEllipse(disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRectF(disc.center().x() - s * 0.04, disc.top() + s * 0.10, s * 0.08, s * 0.18));
    painter.drawEllipse(QPointF(disc.center().x(), disc.bottom() - s * 0.10), s * 0.045, s * 0.045);
    return pixmap;
}

QIcon AppIcon::errorIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(errorPixmap(size));
    return icon;
}
