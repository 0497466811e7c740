#pragma once
// The pace of a fade drawn into an X drawable, the same for every program
// that fades pictures on an X screen: frames at the refresh rate of the
// monitors that show the area faded, frame k at k periods after the fade
// began, each at the weight of the time passed; a frame drawn late is not
// made up for: the next one is the next on time.

#include <xcb/xcb.h>

#include <chrono>

#include "xdraw/XScreen.h"

class TFadePace {
 public:
  using TClock = std::chrono::steady_clock;

  TFadePace() = default;
  explicit TFadePace(TClock::duration period) : Period(period) {}
  // At the period of the fastest monitor that shows `area` of the screen of
  // `root` (RandR asked for first, UseRandr).
  TFadePace(xcb_connection_t *connection, xcb_window_t root, const TXArea &area)
      : Period(PeriodOf(connection, root, area)) {}
  static TClock::duration PeriodOf(xcb_connection_t *connection, xcb_window_t root, const TXArea &area);

  // Another period (the monitors' modes changed), a fade going on.
  void SetPeriod(TClock::duration period) { Period = period; }

  // The fade begins at `start`: its first frame comes one period later.
  void Begin(TClock::time_point start) {
    Start = start;
    Due = start + Period;
  }
  // A frame was drawn: the next is the next one on time after `now`.
  void Drawn(TClock::time_point now) { Due = Start + ((now - Start) / Period + 1) * Period; }
  // When the next frame is due.
  TClock::time_point Next() const { return Due; }
  // The seconds since the fade began.
  double Seconds(TClock::time_point now) const { return std::chrono::duration<double>(now - Start).count(); }

 private:
  TClock::duration Period = std::chrono::milliseconds(16);
  TClock::time_point Start, Due;
};
