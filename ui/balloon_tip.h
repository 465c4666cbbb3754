#pragma once

#include <QString>
#include <QWidget>

#include "platform/timer_service.h"

namespace pellux {

// A small pop-up callout at the cursor with a title and no body; it closes by itself after a
// second, or when the owner hides it on the next mouse move.
class BalloonTip : public QWidget {
public:
    static constexpr uint32_t kShowMs = 1000;

    BalloonTip();
    ~BalloonTip() override;

    void showAt(const QPoint& globalPos, const QString& title);
    void close();
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stopTimer();

    QString m_title;
    platform::TimerService::TimerId m_timer = 0;
};

}  // namespace pellux
