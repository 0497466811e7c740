#pragma once
// Draws pictures into X drawables (windows, pixmaps) through xcb, packed on
// the way for the drawable's visual. The pixels go to the server a band of
// rows at a time: through a small shared memory segment the server reads
// directly (MIT-SHM) when it offers one, otherwise in requests.
//
// The segment holds two bands, so that the program makes one band while the
// server reads the other, and it is small enough to stay warm in the caches:
// the server never touches the program's picture buffers, and a picture made
// band by band (a crossfade's frame) needs no buffer of its own at all.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "xdraw/PixelPacking.h"

// Makes rows top..top + count - 1 of a picture into `rows`, 0x00RRGGBB, the
// picture's width to a row without padding.
using TRowSource = std::function<void(uint32_t *rows, int top, int count)>;

// Where a picture goes in the drawable: its row r at row Y + r, from column X.
struct TXPlace {
  int X = 0, Y = 0;
};

class TXFrame {
 public:
  // For drawables of this layout and depth on this connection.
  TXFrame(xcb_connection_t *connection, const TPixelLayout &layout, uint8_t depth);
  ~TXFrame();
  TXFrame(const TXFrame &) = delete;
  TXFrame &operator=(const TXFrame &) = delete;

  // Whether the pixels go through shared memory.
  bool Shared() const { return Segment != 0; }

  // Draws rows top..bottom - 1 of a picture `width` pixels wide, made by
  // `source`, at `place` of the drawable. Returns once the server has read
  // every row.
  void Draw(xcb_drawable_t target, xcb_gcontext_t context, int width, int top, int bottom, TXPlace place,
            const TRowSource &source);
  // The same for a picture held in memory, width pixels to a row.
  void Draw(xcb_drawable_t target, xcb_gcontext_t context, const uint32_t *picture, int width, int top,
            int bottom, TXPlace place);

 private:
  bool AttachShared();
  void Put(xcb_drawable_t target, xcb_gcontext_t context, int width, int rows, TXPlace place, int row,
           const uint8_t *packed, size_t offset);

  xcb_connection_t *Connection;
  TPixelLayout Layout;
  uint8_t Depth;
  xcb_shm_seg_t Segment = 0;  // non-zero once the server holds the segment
  uint8_t *SharedAddress = nullptr;
  std::vector<uint32_t> Band;  // without the segment: the band sent in a request
};
