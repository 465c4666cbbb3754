// Draws the component's pictures as PNG files into the folder given as the first argument.
// Run by generate-icons.sh; the PNGs are committed, so the build does not need this program.

#include <cmath>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// Selects the overlay on a device or tray picture; trayPicture draws nothing for Spark, so the
// spark appears only on 48-pixel pictures.
enum class Badge { None, Spark, Cross, Warning, ScanLight };

// Square image filled with transparent pixels, so anything not painted stays transparent in the
// saved PNG.
QImage blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A flatbed multifunction device in three-quarter view, drawn on a 48-unit grid.
void drawScanner(QPainter& p) {
    // This outline pen stays set for the body, the output slot and the lid, until the glass strip
    // switches it off.
    p.setPen(QPen(QColor(60, 66, 76), 1.2));
    // Body.
    QLinearGradient body(0, 18, 0, 44);
    // The gradient runs vertically over the body's height, from y 18 to 44, lighter at the top.
    body.setColorAt(0, QColor(236, 239, 243));
    body.setColorAt(1, QColor(176, 184, 196));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 18, 40, 24), 3, 3);
    // Paper output slot.
    p.setBrush(QColor(90, 98, 110));
    p.drawRect(QRectF(10, 33, 22, 3));
    // Lid, slightly raised, with the glass edge.
    QLinearGradient lid(0, 10, 0, 20);
    lid.setColorAt(0, QColor(120, 130, 146));
    lid.setColorAt(1, QColor(82, 92, 108));
    p.setBrush(lid);
    QPainterPath top;
    top.moveTo(8, 12);
    top.lineTo(40, 12);
    top.lineTo(44, 19);
    top.lineTo(4, 19);
    top.closeSubpath();
    p.drawPath(top);
    // No pen here, so the glass strip is a flat fill inside the lid with no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 200, 236));
    p.drawRect(QRectF(9, 14, 30, 2));
    // Panel and power light.
    p.setPen(QPen(QColor(60, 66, 76), 1));
    p.setBrush(QColor(70, 78, 92));
    p.drawRoundedRect(QRectF(34, 22, 8, 6), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(QPointF(38, 25), 1.4, 1.4);
}

// The cross is inset by 28 % of the width and stroked at 16 % of it, so it scales with r; for the
// 19-unit badge that is a margin of about 5.3 and a pen of about 3.
void drawCross(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 36, 36));
    p.drawEllipse(r);
    const qreal m = r.width() * 0.28;
    p.setPen(QPen(Qt::white, r.width() * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + m, r.top() + m), QPointF(r.right() - m, r.bottom() - m));
    p.drawLine(QPointF(r.right() - m, r.top() + m), QPointF(r.left() + m, r.bottom() - m));
}

void drawWarning(QPainter& p, QRectF r) {
    QPainterPath tri;
    // Triangle with its apex at the top centre of r and its base along the bottom edge.
    tri.moveTo(r.center().x(), r.top());
    tri.lineTo(r.right(), r.bottom());
    tri.lineTo(r.left(), r.bottom());
    tri.closeSubpath();
    p.setPen(QPen(QColor(110, 80, 0), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 204, 30));
    p.drawPath(tri);
    const qreal cx = r.center().x();
    const qreal s = r.height();
    // The exclamation mark's bar runs from 36 % to 66 % of the height; its dot at 83 % is a single
    // point, which the round cap turns into a disc as wide as the pen.
    p.setPen(QPen(QColor(40, 30, 0), s * 0.13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx, r.top() + s * 0.36), QPointF(cx, r.top() + s * 0.66));
    p.drawPoint(QPointF(cx, r.top() + s * 0.83));
}

void drawScanLight(QPainter& p, QRectF r) {
    // A bright bar with rays: the scan lamp passing under the glass.
    p.setPen(Qt::NoPen);
    // The glow fades from nearly opaque at the centre to fully transparent at the ellipse's edge.
    QRadialGradient glow(r.center(), r.width() / 2);
    glow.setColorAt(0, QColor(120, 200, 255, 230));
    glow.setColorAt(1, QColor(120, 200, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(r);
    p.setBrush(QColor(30, 110, 230));
    // The bar takes the middle 80 % of the width and 18 % of the height, centred vertically.
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.1, r.center().y() - r.height() * 0.09,
                             r.width() * 0.8, r.height() * 0.18),
                      1, 1);
    p.setPen(QPen(QColor(30, 110, 230), r.width() * 0.07, Qt::SolidLine, Qt::RoundCap));
    // Three rays rise above the bar at a quarter, half and three quarters of the width; the (i -
    // 1) term leans the outer ones outwards and keeps the middle one upright.
    for (int i = 0; i < 3; ++i) {
        qreal x = r.left() + r.width() * (0.25 + 0.25 * i);
        p.drawLine(QPointF(x, r.center().y() - r.height() * 0.18),
                   QPointF(x + (i - 1) * r.width() * 0.08, r.top() + r.height() * 0.05));
    }
}

void drawSpark(QPainter& p, QPointF c, qreal radius) {
    QPainterPath star;
    // Sixteen vertices a sixteenth of a turn apart alternate between the full radius and 38 % of
    // it, giving an eight-pointed star; vertex 0 lies straight above the centre because y
    // subtracts the cosine.
    for (int i = 0; i < 16; ++i) {
        const qreal angle = i * 3.14159265 / 8;
        const qreal rr = (i % 2 == 0) ? radius : radius * 0.38;
        QPointF pt(c.x() + rr * std::sin(angle), c.y() - rr * std::cos(angle));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(170, 110, 0), 1));
    p.setBrush(QColor(255, 214, 40));
    p.drawPath(star);
}

QImage devicePicture(Badge badge) {
    // 48 × 48, matching the 48-unit grid of drawScanner, which draws without any scaling.
    QImage image = blank(48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawScanner(p);
    // The badge is painted after the device, so it covers the device where they overlap.
    switch (badge) {
        case Badge::Spark:
            drawSpark(p, QPointF(38, 9), 9);
            break;
        case Badge::Cross:
            drawCross(p, QRectF(28, 26, 19, 19));
            break;
        case Badge::Warning:
            drawWarning(p, QRectF(26, 25, 21, 20));
            break;
        case Badge::ScanLight:
            drawScanLight(p, QRectF(20, 3, 26, 20));
            break;
        case Badge::None:
            break;
    }
    return image;
}

// The tray pictures: the same device, simplified for 16 pixels.
QImage trayPicture(Badge badge) {
    QImage image = blank(16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel coordinates put 1-pixel outlines on pixel centres, so they stay sharp at 16
    // pixels.
    p.setPen(QPen(QColor(40, 44, 52), 1));
    p.setBrush(QColor(214, 219, 226));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 7), 1, 1);
    p.setBrush(QColor(88, 98, 114));
    p.drawRect(QRectF(2.5, 3.5, 11, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 90));
    p.drawRect(QRectF(11, 8, 2, 2));
    p.setBrush(QColor(70, 78, 92));
    p.drawRect(QRectF(4, 11, 6, 1));
    // Spark and None take the default branch and draw no badge.
    switch (badge) {
        case Badge::Cross:
            drawCross(p, QRectF(7, 7, 9, 9));
            break;
        case Badge::Warning:
            drawWarning(p, QRectF(6.5, 6.5, 9.5, 9));
            break;
        case Badge::ScanLight:
            // The scan light is reduced to a solid bar across the top of the picture.
            p.setBrush(QColor(30, 110, 230));
            p.drawRect(QRectF(2, 0.5, 12, 2.5));
            break;
        default:
            break;
    }
    return image;
}

QImage logo() {
    // Wider than high, so it is made here instead of with blank().
    QImage image(116, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A stylised page leaving a scanner, then the word mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 110, 230));
    p.drawRoundedRect(QRectF(2, 14, 24, 12), 3, 3);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(30, 110, 230), 1.5));
    QPainterPath page;
    page.moveTo(7, 3);
    page.lineTo(18, 3);
    page.lineTo(22, 7);
    page.lineTo(22, 18);
    page.lineTo(7, 18);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(150, 180, 220), 1.2));
    // Three text lines at y 8, 11 and 14 on the page.
    for (int y = 8; y <= 14; y += 3)
        p.drawLine(QPointF(10, y), QPointF(19, y));
    // The point size given to the constructor is replaced by a pixel size of 19, so the word
    // mark's size does not depend on the screen's resolution.
    QFont font("DejaVu Sans", 1);
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 52, 72));
    p.drawText(QRectF(30, 0, 86, 32), Qt::AlignVCenter | Qt::AlignLeft, "Pellux");
    return image;
}

// The image-type picture, 32 x 32: a page whose content shows the composition (0 black and
// white, 1 halftone, 2 grayscale, 3 colour) and one to three bars for the resolution class
// (below 300, 300-599, 600 dpi and above).
QImage imageTypePicture(int composition, int resolutionClass) {
    QImage image = blank(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(3, 2, 20, 26);
    p.setPen(QPen(QColor(60, 66, 76), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    // art serves only as the endpoints of the gray ramp; the other compositions give their
    // rectangles directly.
    const QRectF art(6, 5, 14, 14);
    // Composition 3, and any value outside 0 to 2, draws the colour picture.
    switch (composition) {
        case 0:  // hard black shapes and text lines
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRect(QRectF(6, 5, 6, 6));
            p.drawEllipse(QRectF(13, 5, 7, 7));
            for (int y = 14; y <= 24; y += 3)
                p.drawRect(QRectF(6, y, 14, 1.6));
            break;
        case 1:  // dots growing from light to dark
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (int row = 0; row < 6; ++row) {
                for (int col = 0; col < 5; ++col) {
                    // The dot radius grows with the column, from 0.35 to 1.23, so the dots darken
                    // from left to right.
                    const double r = 0.35 + 0.22 * col;
                    p.drawEllipse(QPointF(7.2 + col * 3.2, 5.5 + row * 3.8), r, r);
                }
            }
            break;
        case 2: {  // a gray ramp
            QLinearGradient ramp(art.topLeft(), art.topRight());
            ramp.setColorAt(0, QColor(245, 245, 245));
            ramp.setColorAt(1, QColor(30, 30, 30));
            p.setPen(Qt::NoPen);
            p.setBrush(ramp);
            p.drawRect(QRectF(6, 5, 14, 20));
            break;
        }
        default: {  // a colour landscape: sky, sun, hills
            p.setPen(Qt::NoPen);
            QLinearGradient sky(0, 5, 0, 18);
            sky.setColorAt(0, QColor(70, 140, 235));
            sky.setColorAt(1, QColor(190, 225, 255));
            p.setBrush(sky);
            p.drawRect(QRectF(6, 5, 14, 20));
            p.setBrush(QColor(250, 200, 40));
            p.drawEllipse(QRectF(14, 7, 5, 5));
            p.setBrush(QColor(60, 170, 70));
            QPainterPath hill;
            hill.moveTo(6, 25);
            hill.cubicTo(9, 14, 13, 14, 20, 21);
            hill.lineTo(20, 25);
            hill.closeSubpath();
            p.drawPath(hill);
            p.setBrush(QColor(220, 60, 60));
            p.drawRect(QRectF(8, 19, 3, 3));
            break;
        }
    }
    // Resolution bars at the right edge, rising like a signal meter.
    for (int i = 0; i < 3; ++i) {
        // Bars are 5, 9 and 13 units high, 2.6 apart, with their bottoms aligned at 29.
        const double h = 5 + 4 * i;
        const QRectF bar(24 + 2.6 * i, 29 - h, 2.0, h);
        p.setPen(QPen(QColor(60, 66, 76), 0.6));
        // Bars up to and including the class index are lit: class 0 lights one bar, class 2 all
        // three.
        p.setBrush(i <= resolutionClass ? QColor(30, 110, 230) : QColor(220, 224, 230));
        p.drawRect(bar);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before QGuiApplication is created, so the program runs without
    // a display; the application object itself is needed for fonts and painting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A missing folder argument exits with 2, distinct from the 1 of a failed save.
    if (argc < 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    // Image n of the device list: 0 the Add Device entry, then one per DeviceState 1..8.
    const Badge device[9] = {Badge::Spark,     Badge::Cross,   Badge::Warning,
                             Badge::None,      Badge::None,    Badge::None,
                             Badge::ScanLight, Badge::Warning, Badge::Warning};
    // Picture i is saved as device<i>.png; the first save that fails stops the program with 1.
    for (int i = 0; i < 9; ++i) {
        if (!devicePicture(device[i]).save(dir + QString("device%1.png").arg(i)))
            return 1;
    }
    const struct {
        const char* name;
        Badge badge;
    } tray[] = {{"tray-plain.png", Badge::None},
                {"tray-cross.png", Badge::Cross},
                {"tray-warning.png", Badge::Warning},
                {"tray-scanning.png", Badge::ScanLight}};
    // Each tray picture is saved under its own name, with the same stop on the first failure.
    for (const auto& t : tray) {
        if (!trayPicture(t.badge).save(dir + t.name))
            return 1;
    }
    // Image-type pictures 0..11: three resolution classes per composition.
    for (int i = 0; i < 12; ++i) {
        // i / 3 selects the composition and i % 3 the resolution class: i = 7 gives composition 2
        // with class 1, the same index imageTypeIcon computes.
        if (!imageTypePicture(i / 3, i % 3).save(dir + QString("imagetype%1.png").arg(i)))
            return 1;
    }
    // The logo comes last, so exit status 0 means every picture was written.
    return logo().save(dir + "logo.png") ? 0 : 1;
}
