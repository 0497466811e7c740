#pragma once
// The one frame buffer of a picture for an X window, in the program's own
// memory. Its rows go to the server through a small shared memory segment
// the server reads directly (MIT-SHM), a band of rows at a time, when the
// server offers it; otherwise in requests.
//
// Both the buffer and the segment are fresh memory when the first picture is
// made, and touching fresh memory page by page is slow, on some virtual
// machines very slow: the buffer asks for huge pages and is filled in one
// call, and the server only ever touches the small segment.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

class TXFrame {
 public:
  explicit TXFrame(xcb_connection_t *connection);
  ~TXFrame();
  TXFrame(const TXFrame &) = delete;
  TXFrame &operator=(const TXFrame &) = delete;

  // Replaces the buffer by one of at least `bytes` (the old one goes first,
  // so there are never two).
  void Allocate(size_t bytes);
  uint32_t *Data() const { return Pixels; }

  // Shows rows top..bottom of a width x height ZPixmap image held in the
  // buffer (rows `stride` bytes apart) at the same rows of the window.
  void Send(xcb_window_t window, xcb_gcontext_t context, uint8_t depth, int width, int top, int bottom,
            size_t stride);

 private:
  bool AttachShared();
  void ReleaseShared();
  void ReleaseBuffer();

  xcb_connection_t *Connection;
  bool SharedUsable = false;
  xcb_shm_seg_t Segment = 0;  // non-zero once the server holds the segment
  void *SharedAddress = nullptr;
  void *Mapping = nullptr;
  size_t MappingBytes = 0;
  uint32_t *Pixels = nullptr;
};
