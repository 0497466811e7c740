#include "saver/XFrame.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The shared segment: big enough that a 4K picture takes a handful of
// round trips, small enough to stay warm in the caches.
constexpr size_t SegmentBytes = size_t{4} << 20;
// The buffer starts at a multiple of this, so that huge pages can back it.
constexpr size_t HugePageBytes = size_t{2} << 20;
// A PutImage request's own bytes: its header and the big-request length word.
constexpr size_t PutImageOverhead = 28;
constexpr size_t BytesPerRequestUnit = 4;
constexpr int OwnerOnly = 0600;
constexpr uint8_t ServerReadsOnly = 1;

// Waits until the server has handled every request sent so far.
void Sync(xcb_connection_t *c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

TXFrame::TXFrame(xcb_connection_t *connection) : Connection(connection) {
  const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
  SharedUsable = shm != nullptr && shm->present;
}

TXFrame::~TXFrame() {
  ReleaseBuffer();
  ReleaseShared();
}

void TXFrame::ReleaseShared() {
  if (Segment == 0) return;
  xcb_shm_detach(Connection, Segment);
  shmdt(SharedAddress);
  Segment = 0;
  SharedAddress = nullptr;
}

void TXFrame::ReleaseBuffer() {
  if (Mapping != nullptr) munmap(Mapping, MappingBytes);
  Mapping = nullptr;
  MappingBytes = 0;
  Pixels = nullptr;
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
  SharedAddress = address;
  return true;
}

void TXFrame::Allocate(size_t bytes) {
  ReleaseBuffer();
  const size_t length = bytes + HugePageBytes;
  void *mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  Mapping = mapping;
  MappingBytes = length;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  void *aligned = reinterpret_cast<void *>((start + HugePageBytes - 1) / HugePageBytes * HugePageBytes);
  // Hints only, a matter of speed: refusals are ignored.
#ifdef MADV_HUGEPAGE
  madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(aligned, bytes, MADV_POPULATE_WRITE);
#endif
  Pixels = static_cast<uint32_t *>(aligned);
  // A server elsewhere, or one that refuses the segment, gets requests from
  // then on.
  if (SharedUsable && Segment == 0 && !AttachShared()) SharedUsable = false;
}

void TXFrame::Send(xcb_window_t window, xcb_gcontext_t context, uint8_t depth, int width, int top, int bottom,
                   size_t stride) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(Pixels);
  if (Segment != 0) {
    // Bands of whole rows through the segment; the sync keeps the next band
    // from overwriting one the server has not read yet.
    const int band = static_cast<int>(std::max<size_t>(1, SegmentBytes / stride));
    for (int y = top; y < bottom; y += band) {
      const int rows = std::min(band, bottom - y);
      std::memcpy(SharedAddress, bytes + stride * static_cast<size_t>(y), stride * static_cast<size_t>(rows));
      xcb_shm_put_image(Connection, window, context, static_cast<uint16_t>(width),
                        static_cast<uint16_t>(rows), 0, 0, static_cast<uint16_t>(width),
                        static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), depth,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, 0, Segment, 0);
      Sync(Connection);
    }
    return;
  }
  // Bands of whole rows, each within the server's largest request.
  const size_t largest = xcb_get_maximum_request_length(Connection) * BytesPerRequestUnit;
  const int band = static_cast<int>(std::max<size_t>(1, (largest - PutImageOverhead) / stride));
  for (int y = top; y < bottom; y += band) {
    const int rows = std::min(band, bottom - y);
    xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, context, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, depth,
                  static_cast<uint32_t>(stride * static_cast<size_t>(rows)),
                  bytes + stride * static_cast<size_t>(y));
  }
}
