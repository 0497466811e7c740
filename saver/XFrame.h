#pragma once
// The one frame buffer of a picture for an X window: in a shared memory
// segment the X server reads directly (MIT-SHM) when the server offers it,
// otherwise in ordinary memory whose rows go to the server in requests.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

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
  bool AttachShared(size_t bytes);
  void Release();

  xcb_connection_t *Connection;
  bool SharedUsable = false;
  xcb_shm_seg_t Segment = 0;  // non-zero while the buffer is shared
  void *SharedAddress = nullptr;
  std::unique_ptr<uint32_t[]> Ordinary;
  uint32_t *Pixels = nullptr;
};
