#include "ui/FrameTimer.h"

TFrameTimer::TFrameTimer(int32_t interval, QObject *parent) : QObject(parent), CurrentInterval(interval) {
  Clock.setTimerType(Qt::PreciseTimer);
  connect(&Clock, &QTimer::timeout, this, &TFrameTimer::Timer);
  Restart();
}

void TFrameTimer::SetInterval(int32_t milliseconds) {
  if (milliseconds == CurrentInterval) return;
  CurrentInterval = milliseconds;
  Restart();
}

void TFrameTimer::Restart() {
  // A QTimer with interval 0 would fire whenever the loop is idle: 0 and
  // anything below stop the clock instead.
  if (CurrentInterval > 0)
    Clock.start(CurrentInterval);
  else
    Clock.stop();
}
