#pragma once
// The window's frame clock: a timer whose interval setting behaves as the
// frame cycle relies on.
//
//   the interval it already has   nothing; the running countdown continues
//   another value above 0         the countdown restarts with the new value
//   0 (or below)                  the clock stops until a later value above 0
//
// Events never pile up: while one is handled, at most one more is due after it.

#include <QObject>
#include <QTimer>
#include <cstdint>

class TFrameTimer : public QObject {
  Q_OBJECT

 public:
  explicit TFrameTimer(int32_t interval, QObject *parent = nullptr);

  int32_t Interval() const { return CurrentInterval; }
  void SetInterval(int32_t milliseconds);

  bool Running() const { return Clock.isActive(); }
  // Milliseconds until the next event, -1 while stopped.
  int RemainingTime() const { return Clock.remainingTime(); }

 signals:
  void Timer();

 private:
  void Restart();

  QTimer Clock;
  int32_t CurrentInterval;
};
