// The pace of a fade on an X screen; see FadePace.h.

#include "xdraw/FadePace.h"

TFadePace::TClock::duration TFadePace::PeriodOf(xcb_connection_t *connection, xcb_window_t root,
                                                const TXArea &area) {
  return std::chrono::duration_cast<TClock::duration>(
      std::chrono::duration<double>(1.0 / RefreshRate(connection, root, area)));
}
