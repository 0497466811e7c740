// wallpaper_probe: the X side of chromulet-wallpaper's display tests, on the
// display of DISPLAY. Pictures are binary PPM files (P6, 8 bits a channel),
// which ImageMagick reads and writes.
//
//   wallpaper_probe background OUT.ppm
//       checks that the root window's properties _XROOTPMAP_ID and
//       ESETROOT_PMAP_ID both name one pixmap (type PIXMAP, format 32) of
//       the root's size and depth, and writes what it holds; exit 3 with a
//       line saying what is wrong
//   wallpaper_probe between OLD.ppm NEW.ppm SHOT.ppm
//       exit 0 when every channel of every pixel of SHOT lies between OLD's
//       and NEW's (both included) and SHOT is neither of them: a frame of a
//       fade from OLD to NEW; exit 3 with a line saying how it is not
//   wallpaper_probe set-background 0xRRGGBB
//       sets the background in one colour as another program that keeps
//       its background after it ends does: a pixmap of a connection closed
//       in RetainPermanent mode, named in both properties and set as the
//       root's background, the pixmap named before by ESETROOT_PMAP_ID freed
//       by KillClient
//   wallpaper_probe name-pixmap PROPERTY ID
//       sets the root's property PROPERTY to the resource ID (a number, 0x
//       for hexadecimal) as a program that sets a background names its
//       pixmap: type PIXMAP, format 32, one value; whatever ID is
//   wallpaper_probe monitor NAME WxH+X+Y [OUTPUT]
//   wallpaper_probe monitor NAME none
//       replaces (or removes) the RandR monitor NAME in one step, under a
//       server grab, so that a client sees the old layout or the new one and
//       nothing in between; OUTPUT is an output's name, the monitor's own
//
// The display must be 24-bit TrueColor with 0x00RRGGBB pixels (the tests
// start Xvfb so).

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "xdraw/XScreen.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitWrong = 3;
constexpr int DotsPerMillimetre = 4;  // for a monitor's size in millimetres

[[noreturn]] void Fail(const std::string &text) {
  std::cerr << "wallpaper_probe: " << text << "\n";
  std::exit(ExitFailure);
}

int Wrong(const std::string &text) {
  std::cout << text << "\n";
  return ExitWrong;
}

// A picture: width x height pixels of three bytes, red first.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Bytes;
};

// The next number of a PPM header, past whitespace and comments.
int HeaderNumber(std::istream &in) {
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      in.get();
    } else {
      break;
    }
  }
  int number = -1;
  in >> number;
  return in ? number : -1;
}

TImage ReadPpm(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  TImage image;
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6') Fail(path + " is not a binary PPM file");
  image.Width = HeaderNumber(in);
  image.Height = HeaderNumber(in);
  if (image.Width <= 0 || image.Height <= 0 || HeaderNumber(in) != 255)
    Fail(path + " is not a PPM file of 8 bits a channel");
  in.get();  // the one whitespace before the pixels
  image.Bytes.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3);
  if (!in.read(reinterpret_cast<char *>(image.Bytes.data()),
               static_cast<std::streamsize>(image.Bytes.size())))
    Fail(path + " is cut short");
  return image;
}

void WritePpm(const std::string &path, const TImage &image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.Width << " " << image.Height << "\n255\n";
  out.write(reinterpret_cast<const char *>(image.Bytes.data()),
            static_cast<std::streamsize>(image.Bytes.size()));
  if (!out) Fail("cannot write " + path);
}

TXDisplay Connect() {
  TXDisplay display = ConnectToDisplay();
  if (display.Screen == nullptr) Fail("cannot open the display");
  return display;
}

xcb_atom_t Atom(xcb_connection_t *c, const std::string &name) {
  TXcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
  if (!reply) Fail("cannot intern " + name);
  return reply->atom;
}

// The pixmap a root property names; XCB_NONE, with `problem`, when it names none.
xcb_pixmap_t PixmapOf(xcb_connection_t *c, const xcb_screen_t *screen, const char *property,
                      std::string &problem) {
  TXcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, screen->root, Atom(c, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr));
  if (!reply || reply->type == XCB_NONE) {
    problem = std::string(property) + " is not set";
    return XCB_NONE;
  }
  if (reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != 4) {
    problem = std::string(property) + " is not one PIXMAP of format 32";
    return XCB_NONE;
  }
  return *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(reply.get()));
}

int Background(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &out) {
  std::string problem;
  const xcb_pixmap_t pixmap = PixmapOf(c, screen, "_XROOTPMAP_ID", problem);
  if (pixmap == XCB_NONE) return Wrong(problem);
  const xcb_pixmap_t set = PixmapOf(c, screen, "ESETROOT_PMAP_ID", problem);
  if (set == XCB_NONE) return Wrong(problem);
  if (set != pixmap) return Wrong("_XROOTPMAP_ID and ESETROOT_PMAP_ID name different pixmaps");
  TXcbReply<xcb_get_geometry_reply_t> root(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr));
  TXcbReply<xcb_get_geometry_reply_t> held(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
  if (!root) Fail("no root window");
  if (!held) return Wrong("_XROOTPMAP_ID names a pixmap that is gone");
  if (held->width != root->width || held->height != root->height || held->depth != root->depth)
    return Wrong("the pixmap is " + std::to_string(held->width) + "x" + std::to_string(held->height) + "x" +
                 std::to_string(held->depth) + ", the root " + std::to_string(root->width) + "x" +
                 std::to_string(root->height) + "x" + std::to_string(root->depth));
  TImage image;
  image.Width = held->width;
  image.Height = held->height;
  image.Bytes.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3);
  // Row by row: a whole large pixmap would not fit one reply.
  for (int y = 0; y < image.Height; ++y) {
    TXcbReply<xcb_get_image_reply_t> row(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, static_cast<int16_t>(y),
                                          static_cast<uint16_t>(image.Width), 1, ~0u),
                            nullptr));
    if (!row || xcb_get_image_data_length(row.get()) < image.Width * 4) Fail("cannot read the pixmap");
    const uint8_t *data = xcb_get_image_data(row.get());
    for (int x = 0; x < image.Width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, data + static_cast<size_t>(x) * 4, sizeof pixel);
      uint8_t *to = image.Bytes.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.Width) + x) * 3;
      to[0] = static_cast<uint8_t>(pixel >> 16);
      to[1] = static_cast<uint8_t>(pixel >> 8);
      to[2] = static_cast<uint8_t>(pixel);
    }
  }
  WritePpm(out, image);
  return ExitOk;
}

int SetBackground(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &colourText) {
  const uint32_t colour = static_cast<uint32_t>(std::stoul(colourText, nullptr, 16));
  TXcbReply<xcb_get_geometry_reply_t> root(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr));
  if (!root) Fail("no root window");
  const TXcbConnection keeper(xcb_connect(nullptr, nullptr));
  xcb_connection_t *k = keeper.get();
  if (xcb_connection_has_error(k)) Fail("cannot open a second connection");
  xcb_set_close_down_mode(k, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  const xcb_pixmap_t pixmap = xcb_generate_id(k);
  xcb_create_pixmap(k, root->depth, pixmap, screen->root, root->width, root->height);
  const xcb_gcontext_t context = xcb_generate_id(k);
  xcb_create_gc(k, context, pixmap, XCB_GC_FOREGROUND, &colour);
  const xcb_rectangle_t all{0, 0, root->width, root->height};
  xcb_poly_fill_rectangle(k, pixmap, context, 1, &all);
  xcb_free_gc(k, context);
  std::free(xcb_get_input_focus_reply(k, xcb_get_input_focus(k), nullptr));

  const xcb_atom_t rootPixmap = Atom(c, "_XROOTPMAP_ID"), setRootPixmap = Atom(c, "ESETROOT_PMAP_ID");
  xcb_grab_server(c);
  std::string problem;
  const xcb_pixmap_t old = PixmapOf(c, screen, "ESETROOT_PMAP_ID", problem);
  for (const xcb_atom_t property : {rootPixmap, setRootPixmap})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  if (old != XCB_NONE) std::free(xcb_request_check(c, xcb_kill_client_checked(c, old)));
  xcb_ungrab_server(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::printf("0x%x\n", pixmap);
  return ExitOk;
}

int NamePixmap(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &property,
               const std::string &idText) {
  const auto id = static_cast<xcb_pixmap_t>(std::stoul(idText, nullptr, 0));
  TXcbReply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, screen->root,
                                                       Atom(c, property), XCB_ATOM_PIXMAP, 32, 1, &id)));
  if (error) Fail("the server refused to set " + property);
  return ExitOk;
}

int Between(const std::string &oldPath, const std::string &newPath, const std::string &shotPath) {
  const TImage older = ReadPpm(oldPath), newer = ReadPpm(newPath), shot = ReadPpm(shotPath);
  for (const TImage *image : {&newer, &shot})
    if (image->Width != older.Width || image->Height != older.Height) return Wrong("the sizes differ");
  long long outside = 0, likeOld = 0, likeNew = 0;
  const size_t pixels = older.Bytes.size() / 3;
  for (size_t i = 0; i < pixels; ++i) {
    bool sameOld = true, sameNew = true, within = true;
    for (size_t k = i * 3; k < i * 3 + 3; ++k) {
      const uint8_t o = older.Bytes[k], n = newer.Bytes[k], s = shot.Bytes[k];
      within = within && s >= std::min(o, n) && s <= std::max(o, n);
      sameOld = sameOld && s == o;
      sameNew = sameNew && s == n;
    }
    outside += !within;
    likeOld += sameOld;
    likeNew += sameNew;
  }
  const auto total = static_cast<long long>(pixels);
  if (outside > 0) return Wrong(std::to_string(outside) + " pixels lie outside the two pictures");
  if (likeOld == total) return Wrong("it is the old picture");
  if (likeNew == total) return Wrong("it is the new picture");
  std::cout << "between the two pictures: " << total - likeOld << " pixels moved from the old, "
            << total - likeNew << " not yet at the new\n";
  return ExitOk;
}

int Monitor(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &name,
            const std::string &geometry, const std::string &outputName) {
  TXcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  if (!version || version->minor_version < 5) Fail("the server has no RandR 1.5");
  xcb_randr_monitor_info_t monitor{};
  monitor.name = Atom(c, name);
  if (geometry != "none") {
    unsigned width = 0, height = 0;
    int x = 0, y = 0;
    if (std::sscanf(geometry.c_str(), "%ux%u+%d+%d", &width, &height, &x, &y) != 4) Fail("bad geometry");
    monitor.x = static_cast<int16_t>(x);
    monitor.y = static_cast<int16_t>(y);
    monitor.width = static_cast<uint16_t>(width);
    monitor.height = static_cast<uint16_t>(height);
    monitor.width_in_millimeters = width / DotsPerMillimetre;
    monitor.height_in_millimeters = height / DotsPerMillimetre;
  }
  std::vector<xcb_randr_output_t> outputs;
  if (!outputName.empty()) {
    TXcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr));
    if (!resources) Fail("no screen resources");
    const xcb_randr_output_t *all = xcb_randr_get_screen_resources_current_outputs(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
      TXcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
          c, xcb_randr_get_output_info(c, all[i], resources->config_timestamp), nullptr));
      if (info &&
          std::string(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                      static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get()))) == outputName)
        outputs.push_back(all[i]);
    }
    if (outputs.empty()) Fail("no output " + outputName);
  }
  monitor.nOutput = static_cast<uint16_t>(outputs.size());
  xcb_grab_server(c);
  // Removing a monitor that is not there is refused: that is fine.
  std::free(xcb_request_check(c, xcb_randr_delete_monitor_checked(c, screen->root, monitor.name)));
  if (geometry != "none") {
    // The request made here: this libxcb's xcb_randr_set_monitor sends a
    // request the server takes without making the monitor. The header, the
    // monitor's fixed part, then its outputs.
    xcb_randr_set_monitor_request_t header{};
    header.window = screen->root;
    std::vector<uint8_t> request(sizeof header + sizeof monitor +
                                 outputs.size() * sizeof(xcb_randr_output_t));
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + sizeof header, &monitor, sizeof monitor);
    if (!outputs.empty())
      std::memcpy(request.data() + sizeof header + sizeof monitor, outputs.data(),
                  outputs.size() * sizeof(xcb_randr_output_t));
    iovec parts[3] = {};  // xcb uses the two before the request's own
    parts[2].iov_base = request.data();
    parts[2].iov_len = request.size();
    xcb_protocol_request_t kind{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    const unsigned sequence = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &kind);
    TXcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_void_cookie_t{sequence}));
    if (error) Fail("the server refused the monitor");
  }
  xcb_ungrab_server(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return ExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "between") return Between(args[1], args[2], args[3]);
  const TXDisplay display = Connect();
  const xcb_screen_t *screen = display.Screen;
  const TXcbConnection &connection = display.Connection;
  if (args.size() == 2 && args[0] == "background") return Background(connection.get(), screen, args[1]);
  if (args.size() == 2 && args[0] == "set-background")
    return SetBackground(connection.get(), screen, args[1]);
  if (args.size() == 3 && args[0] == "name-pixmap")
    return NamePixmap(connection.get(), screen, args[1], args[2]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "monitor")
    return Monitor(connection.get(), screen, args[1], args[2], args.size() == 4 ? args[3] : "");
  Fail("usage: see the source");
}
