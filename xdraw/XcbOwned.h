#pragma once
// What xcb hands over to be freed, held so that it is freed: a reply (or
// anything else xcb allocates with malloc), and a connection.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct TXcbFree {
  void operator()(void *p) const { std::free(p); }
};
template <class T>
using TXcbReply = std::unique_ptr<T, TXcbFree>;

struct TXcbDisconnect {
  void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
using TXcbConnection = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;
