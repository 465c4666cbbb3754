/*
 * Shows a borderless, translucent tool-tip window with one bold title inside a rounded box, with a
 * pointer on top. showAt sizes the window to the title, places the pointer's tip at the given
 * point, restarts a one-shot close through the platform timer service, and shows the window. close
 * and the destructor both stop any pending timer, so the timer's callback is cancelled once the
 * tip is hidden or destroyed.
 */
#include "balloon_tip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace pellux {

namespace {
constexpr int kPad = 8;
constexpr int kTail = 10;  // height of the callout's pointer
constexpr int kRadius = 6;
}  // namespace

BalloonTip::BalloonTip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

BalloonTip::~BalloonTip() {
    stopTimer();
}

void BalloonTip::showAt(const QPoint& globalPos, const QString& title) {
    m_title = title;
    const QFontMetrics metrics(font());
    const QSize text = metrics.size(Qt::TextSingleLine, m_title);
    // The width is the text plus kPad on each side plus 2 for the outline. The height also adds
    // kTail for the pointer above the body.
    resize(text.width() + 2 * kPad + 2, text.height() + 2 * kPad + kTail + 2);
    // The pointer's tip sits on the cursor; the body hangs below and to the right.
    move(globalPos - QPoint(kPad + 6, 0));
    // Any running timer is stopped first, so showing the tip again while it is visible restarts
    // the one-second countdown instead of leaving two timers.
    stopTimer();
    m_timer = platform::timerService().start(kShowMs, [this] { close(); });
    show();
    update();
}

void BalloonTip::close() {
    stopTimer();
    hide();
}

void BalloonTip::stopTimer() {
    if (m_timer != 0) {
        platform::timerService().stop(m_timer);
        m_timer = 0;
    }
}

void BalloonTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel offsets put the 1-pixel pen on pixel centres, which keeps the antialiased outline
    // sharp.
    const QRectF body(0.5, kTail + 0.5, width() - 1.0, height() - kTail - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath tail;
    tail.moveTo(kPad + 6, 0.5);
    tail.lineTo(kPad + 2, kTail + 1.5);
    tail.lineTo(kPad + 14, kTail + 1.5);
    tail.closeSubpath();
    // Uniting the two shapes gives one outline, so no border line is drawn between the pointer and
    // the body.
    path = path.united(tail);
    p.setPen(QPen(QColor(90, 90, 70), 1));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(path);
    p.setPen(QColor(20, 20, 20));
    p.drawText(body.adjusted(kPad, kPad / 2.0, -kPad, -kPad / 2.0), Qt::AlignCenter, m_title);
}

}  // namespace pellux
