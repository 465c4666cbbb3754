#include "tray_icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace pellux {

namespace {

constexpr int kSize = 16;

// The printer: a scanner lid on top, the body, a paper tray at the front.
void drawPrinter(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(2.5, 2.5, 11, 3));  // lid
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(1.5, 5.5, 13, 6));  // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 11.5, 7, 3));  // paper
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 200, 80));
    p.drawRect(QRectF(11, 7, 2, 1.5));  // power light
}

void drawCross(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QRectF(8, 8, 8, 8));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.2, 10.2), QPointF(13.8, 13.8));
    p.drawLine(QPointF(13.8, 10.2), QPointF(10.2, 13.8));
}

void drawWarning(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(12, 7.5);
    triangle.lineTo(16, 15.5);
    triangle.lineTo(8, 15.5);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(250, 200, 20));
    p.drawPath(triangle);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(12, 10), QPointF(12, 12.8));
    p.drawPoint(QPointF(12, 14.3));
}

void drawScanLight(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 255));
    p.drawRect(QRectF(2, 4, 12, 1.5));
    p.setBrush(QColor(120, 180, 255, 150));
    p.drawRect(QRectF(1, 0.5, 14, 3.5));
}

}  // namespace

QIcon trayIcon(TrayIcon icon) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawPrinter(p);
    switch (icon) {
        case TrayIcon::Printer:
            break;
        case TrayIcon::Disconnected:
            drawCross(p);
            break;
        case TrayIcon::Warning:
            drawWarning(p);
            break;
        case TrayIcon::Scanning:
            drawScanLight(p);
            break;
    }
    p.end();
    return QIcon(pixmap);
}

QIcon informationIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

}  // namespace pellux
