#include "xdraw/XFrame.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The shared segment, two bands of half its size: big enough that a 4K
// picture takes a handful of round trips, small enough to stay in the caches.
constexpr size_t SegmentBytes = size_t{4} << 20;
constexpr size_t BandBytes = SegmentBytes / 2;
// A PutImage request's own bytes: its header and the big-request length word.
constexpr size_t PutImageOverhead = 28;
constexpr size_t BytesPerRequestUnit = 4;
constexpr int OwnerOnly = 0600;
constexpr uint8_t ServerReadsOnly = 1;

// Waits until the server has handled every request sent so far.
void Sync(xcb_connection_t *c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

TXFrame::TXFrame(xcb_connection_t *connection, const TPixelLayout &layout, uint8_t depth)
    : Connection(connection), Layout(layout), Depth(depth) {
  const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
  // A server elsewhere, or one that refuses the segment, gets requests.
  if (shm != nullptr && shm->present) AttachShared();
}

TXFrame::~TXFrame() {
  if (Segment == 0) return;
  xcb_shm_detach(Connection, Segment);
  shmdt(SharedAddress);
}

// The segment is marked for removal as soon as the server holds it, so it
// goes away with the last of the two, whatever ends the program.
bool TXFrame::AttachShared() {
  const int id = shmget(IPC_PRIVATE, SegmentBytes, IPC_CREAT | OwnerOnly);
  if (id < 0) return false;
  void *address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void *>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(Connection);
  xcb_generic_error_t *error = xcb_request_check(
      Connection, xcb_shm_attach_checked(Connection, segment, static_cast<uint32_t>(id), ServerReadsOnly));
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    shmdt(address);
    return false;
  }
  Segment = segment;
  SharedAddress = static_cast<uint8_t *>(address);
  return true;
}

void TXFrame::Put(xcb_drawable_t target, xcb_gcontext_t context, int width, int rows, TXPlace place, int row,
                  const uint8_t *packed, size_t offset) {
  const auto x = static_cast<int16_t>(place.X), y = static_cast<int16_t>(place.Y + row);
  const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(rows);
  if (Segment != 0) {
    xcb_shm_put_image(Connection, target, context, w, h, 0, 0, w, h, x, y, Depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                      0, Segment, static_cast<uint32_t>(offset));
  } else {
    xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target, context, w, h, x, y, 0, Depth,
                  static_cast<uint32_t>(PackedStride(Layout, width) * static_cast<size_t>(rows)), packed);
  }
}

void TXFrame::Draw(xcb_drawable_t target, xcb_gcontext_t context, int width, int top, int bottom,
                   TXPlace place, const TRowSource &source) {
  if (width <= 0 || top >= bottom) return;
  // A band holds whole rows as the source makes them, 0x00RRGGBB; packing
  // makes no row longer.
  const size_t sourceStride = static_cast<size_t>(width) * sizeof(uint32_t);
  if (Segment != 0) {
    const int band = static_cast<int>(std::max<size_t>(1, BandBytes / sourceStride));
    int half = 0;
    for (int y = top; y < bottom; y += band, half ^= 1) {
      const int rows = std::min(band, bottom - y);
      const size_t offset = BandBytes * static_cast<size_t>(half);
      auto *pixels = reinterpret_cast<uint32_t *>(SharedAddress + offset);
      source(pixels, y, rows);
      PackPixels(Layout, pixels, width, rows);
      // The band before this one was sent while this one was made; once the
      // server has read it, its half of the segment is free for the next.
      if (y > top) Sync(Connection);
      Put(target, context, width, rows, place, y, nullptr, offset);
    }
    Sync(Connection);
    return;
  }
  // Bands of whole rows, each within the server's largest request.
  const size_t largest = xcb_get_maximum_request_length(Connection) * BytesPerRequestUnit;
  const size_t packedStride = PackedStride(Layout, width);
  const int band = static_cast<int>(std::max<size_t>(1, (largest - PutImageOverhead) / packedStride));
  Band.resize(static_cast<size_t>(std::min(band, bottom - top)) * static_cast<size_t>(width));
  for (int y = top; y < bottom; y += band) {
    const int rows = std::min(band, bottom - y);
    source(Band.data(), y, rows);
    PackPixels(Layout, Band.data(), width, rows);
    Put(target, context, width, rows, place, y, reinterpret_cast<const uint8_t *>(Band.data()), 0);
  }
  Sync(Connection);
}

void TXFrame::Draw(xcb_drawable_t target, xcb_gcontext_t context, const uint32_t *picture, int width, int top,
                   int bottom, TXPlace place) {
  const size_t stride = static_cast<size_t>(width);
  Draw(target, context, width, top, bottom, place, [&](uint32_t *rows, int first, int count) {
    std::memcpy(rows, picture + stride * static_cast<size_t>(first),
                stride * static_cast<size_t>(count) * sizeof(uint32_t));
  });
}
