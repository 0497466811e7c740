// Drawing into X drawables on a real X server (the display of DISPLAY; the
// script around the test starts Xvfb at depth 24 with and without MIT-SHM,
// and at depth 16): a picture reaches a pixmap whole, band after band, at its
// place and nowhere else; rows made by a source come in order, each once;
// the refresh rate comes from the timing of the CRTC's mode.

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xdraw/XFrame.h"
#include "xdraw/XScreen.h"
#include "xdraw/XcbOwned.h"

namespace {

// Owns one connection per test and holds the helpers that fill a pixmap and read it back, so that
// drawn pixels can be compared as 0x00RRGGBB at any depth.
class TXDrawTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests use Connection, Screen
  // and Layout without checking them again.
  void SetUp() override {
    Display = ConnectToDisplay();
    Connection = Display.Connection.get();
    Screen = Display.Screen;
    ASSERT_NE(Screen, nullptr) << "no display: DISPLAY must name an X server";
    std::string problem;
    const std::optional<TPixelLayout> layout =
        DrawableLayout(Connection, Screen->root_visual, Screen->root_depth, problem);
    ASSERT_TRUE(layout) << problem;
    Layout = *layout;
    // Which way the pictures go is the script's to choose; the test says which it saw.
    const char *expected = std::getenv("XDRAW_EXPECT_SHARED");
    // Must come before the comparison below, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(expected, nullptr) << "XDRAW_EXPECT_SHARED must say whether MIT-SHM is offered (1 or 0)";
    // Only "1" means shared; any other value counts as not shared.
    ExpectShared = std::string(expected) == "1";
  }

  // A pixmap of the root's depth, filled with Background.
  xcb_pixmap_t FilledPixmap(int width, int height, xcb_gcontext_t &context) {
    // The caller frees both the pixmap and the graphics context returned through the parameter.
    // Width and height must fit in 16 bits, the size the protocol gives them.
    const xcb_pixmap_t pixmap = xcb_generate_id(Connection);
    xcb_create_pixmap(Connection, Screen->root_depth, pixmap, Screen->root, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height));
    context = xcb_generate_id(Connection);
    const uint32_t foreground = Pack(Background());
    xcb_create_gc(Connection, context, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    // A new pixmap has undefined contents. Without this fill, pixels changed outside the picture
    // could not be told from leftovers.
    xcb_poly_fill_rectangle(Connection, pixmap, context, 1, &all);
    return pixmap;
  }

  // What the pixmaps are filled with: a colour the depth shows exactly.
  uint32_t Background() const { return DeepColour() ? 0x00123456u : 0x00FF00FFu; }

  // A pixel value of the visual for a colour the depth shows exactly.
  uint32_t Pack(uint32_t colour) const {
    // The shifts leave higher channels above the low byte, and Narrow cuts them off. With 5-6-5
    // masks 0x00FF00FF gives 0xF800 | 0x001F = 0xF81F.
    return Narrow(colour >> 16, Layout.RedMask) | Narrow(colour >> 8, Layout.GreenMask) |
           Narrow(colour, Layout.BlueMask);
  }

  // The drawable's pixels as 0x00RRGGBB, each channel widened from its mask
  // to 8 bits.
  std::vector<uint32_t> Read(xcb_drawable_t drawable, int width, int height) {
    // The server handles one connection's requests in order, so this reply already shows whatever
    // was drawn before it.
    TXcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(Connection,
                            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0,
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                            nullptr));
    // An ASSERT needs a function returning void, so a missing reply is recorded here and the
    // zeroed pixels are returned below.
    EXPECT_TRUE(reply);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!reply) return pixels;
    const uint8_t *data = xcb_get_image_data(reply.get());
    // Rows in the reply are padded, so they are stepped by the packed stride and not by width
    // times bytes.
    const size_t stride = PackedStride(Layout, width);
    const int bytes = Layout.BitsPerPixel / 8;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t value = 0;
        for (int b = 0; b < bytes; ++b) {
          const uint32_t byte = data[stride * static_cast<size_t>(y) + static_cast<size_t>(x * bytes + b)];
          // Puts the bytes together in the server's order. Least significant first, the 16-bit
          // pair 0x10, 0x84 becomes 0x8410; the other order makes it 0x1084.
          value |= Layout.MostSignificantFirst ? byte << (8 * (bytes - 1 - b)) : byte << (8 * b);
        }
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            Widen(value, Layout.RedMask) << 16 | Widen(value, Layout.GreenMask) << 8 |
            Widen(value, Layout.BlueMask);
      }
    return pixels;
  }

  // Position of the mask's lowest set bit, such as 5 for 0x07E0. The mask must not be 0, as the
  // loop stops only at a set bit.
  static int Shift(uint32_t mask) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return shift;
  }
  // Scales so that a full channel becomes 255. Red of 0x8410 under 0xF800 is 16 of 31, giving 16 *
  // 255 / 31 = 131.
  static uint32_t Widen(uint32_t value, uint32_t mask) {
    return ((value & mask) >> Shift(mask)) * 255 / (mask >> Shift(mask));
  }
  // Rounds down: 0x80 in five bits gives 128 * 31 / 255 = 15, which Widen turns into 123. Colours
  // to be compared must therefore survive the round trip exactly.
  static uint32_t Narrow(uint32_t channel, uint32_t mask) {
    return (channel & 0xFFu) * (mask >> Shift(mask)) / 255 << Shift(mask);
  }

  // Judged by the red mask alone: eight bits at the top or bottom of the colour bits cover both
  // RGB and BGR order, while 0xF800 counts as not deep.
  bool DeepColour() const { return Layout.RedMask == 0xFF0000u || Layout.RedMask == 0xFFu; }

  TXDisplay Display;
  // Borrowed from Display, which must stay alive as long as this pointer is used.
  xcb_connection_t *Connection = nullptr;
  const xcb_screen_t *Screen = nullptr;
  TPixelLayout Layout;
  bool ExpectShared = false;
};

// Colours every depth shows exactly, or, at 8 bits a channel, every value.
uint32_t PatternAt(int x, int y, bool deep) {
  // Each channel follows a different formula, so shifted rows, shifted columns or swapped channels
  // show up. At (1, 2) blue is 13, green 3 and red 3, giving 0x0003030D.
  if (deep)
    return (static_cast<uint32_t>(x * 7 + y * 3) & 0xFFu) | (static_cast<uint32_t>(x ^ y) & 0xFFu) << 8 |
           (static_cast<uint32_t>(x * y + 1) & 0xFFu) << 16;
  // The code runs from 1 to 7 and each of its bits switches one channel fully on, so black never
  // occurs. At (3, 1) it is (1 + 5) % 7 + 1 = 7, white.
  const uint32_t code = static_cast<uint32_t>(x / 3 + y * 5) % 7 + 1;
  return (code & 1 ? 0xFF0000u : 0) | (code & 2 ? 0xFF00u : 0) | (code & 4 ? 0xFFu : 0);
}

// Bottom is exclusive. X and Y are where the picture's pixel (0, 0) would land, even if its row is
// not drawn: rows 300 to 1000 at Y = 5 land on pixmap rows 305 to 1005.
struct TDrawCase {
  const char *Name;
  int PictureWidth, PictureHeight;
  int Top, Bottom;  // the rows drawn
  int X, Y;         // the place
  int PixmapWidth, PixmapHeight;
};

// Wide pictures take several bands (half of 4 MiB of rows); a band that ends
// inside the picture, a last short one, and rows from the middle.
const TDrawCase DrawCases[] = {
    {"WholeSmall", 37, 11, 0, 11, 0, 0, 40, 20},
    {"ManyBandsAtAPlace", 1500, 1100, 0, 1100, 13, 7, 1530, 1120},
    {"MiddleRows", 1500, 1100, 300, 1001, 2, 5, 1510, 1110},
    {"OneRow", 640, 480, 479, 480, 0, 0, 640, 480},
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class TXDrawCaseTest : public TXDrawTest, public testing::WithParamInterface<TDrawCase> {};

TEST_P(TXDrawCaseTest, PictureLandsAtItsPlaceAndNowhereElse) {
  const TDrawCase &c = GetParam();
  xcb_gcontext_t context = 0;
  const xcb_pixmap_t pixmap = FilledPixmap(c.PixmapWidth, c.PixmapHeight, context);
  TXFrame frame(Connection, Layout, Screen->root_depth);
  EXPECT_EQ(frame.Shared(), ExpectShared);
  const bool deep = DeepColour();
  std::vector<uint32_t> picture(static_cast<size_t>(c.PictureWidth) * static_cast<size_t>(c.PictureHeight));
  for (int y = 0; y < c.PictureHeight; ++y)
    for (int x = 0; x < c.PictureWidth; ++x)
      picture[static_cast<size_t>(y) * static_cast<size_t>(c.PictureWidth) + static_cast<size_t>(x)] =
          PatternAt(x, y, deep);
  // The data pointer is that of row 0, not of row Top; Draw gets the picture's width and the range
  // of rows to take from it.
  frame.Draw(pixmap, context, picture.data(), c.PictureWidth, c.Top, c.Bottom, TXPlace{c.X, c.Y});

  const std::vector<uint32_t> shown = Read(pixmap, c.PixmapWidth, c.PixmapHeight);
  // Mismatches are counted, not reported one by one: the largest pixmap has 1530 * 1120 =
  // 1,713,600 pixels, and a failure for each would flood the output.
  long long wrongInside = 0, wrongOutside = 0;
  for (int y = 0; y < c.PixmapHeight; ++y)
    for (int x = 0; x < c.PixmapWidth; ++x) {
      const int px = x - c.X, py = y - c.Y;
      const bool inside = px >= 0 && px < c.PictureWidth && py >= c.Top && py < c.Bottom;
      const uint32_t expected = inside ? PatternAt(px, py, deep) : Background();
      const uint32_t got =
          shown[static_cast<size_t>(y) * static_cast<size_t>(c.PixmapWidth) + static_cast<size_t>(x)];
      // The conditional yields the counter itself, so the increment reaches whichever of the two
      // applies.
      if (got != expected) ++(inside ? wrongInside : wrongOutside);
    }
  EXPECT_EQ(wrongInside, 0) << "pixels of the picture wrong";
  EXPECT_EQ(wrongOutside, 0) << "pixels outside the picture changed";
  xcb_free_gc(Connection, context);
  xcb_free_pixmap(Connection, pixmap);
}

INSTANTIATE_TEST_SUITE_P(XDraw, TXDrawCaseTest, testing::ValuesIn(DrawCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

// The 2154 rows of 2000 four-byte source pixels come to 17,232,000 bytes, so the source has to be
// called repeatedly.
TEST_F(TXDrawTest, SourceMakesEachRowOnceInOrder) {
  // More than one band through the segment, and more than the largest request.
  constexpr int Width = 2000, Height = 2200, Top = 17, Bottom = 2171;
  xcb_gcontext_t context = 0;
  const xcb_pixmap_t pixmap = FilledPixmap(Width, Height, context);
  TXFrame frame(Connection, Layout, Screen->root_depth);
  // Holds the row the next band must start at. Starting at Top, advancing by positive counts and
  // ending at Bottom together prove that no row is skipped or made twice.
  int next = Top, calls = 0;
  frame.Draw(pixmap, context, Width, Top, Bottom, TXPlace{}, [&](uint32_t *rows, int top, int count) {
    EXPECT_EQ(top, next);
    EXPECT_GT(count, 0);
    // The source writes plain 0x00RRGGBB pixels, count rows of Width each, whatever the drawable's
    // layout. White is exact at every depth.
    for (size_t i = 0; i < static_cast<size_t>(count) * Width; ++i) rows[i] = 0x00FFFFFFu;
    next = top + count;
    ++calls;
  });
  EXPECT_EQ(next, Bottom);
  EXPECT_GT(calls, 1) << "a picture of this size goes in several bands";
  const std::vector<uint32_t> shown = Read(pixmap, Width, Height);
  // Checks both sides of each edge: rows 16 and 2171 must keep the background, rows 17 and 2170
  // must be white.
  for (const int y : {Top - 1, Top, Bottom - 1, Bottom})
    EXPECT_EQ(shown[static_cast<size_t>(y) * Width + Width / 2],
              y >= Top && y < Bottom ? 0x00FFFFFFu : Background())
        << "row " << y;
  xcb_free_gc(Connection, context);
  xcb_free_pixmap(Connection, pixmap);
}

// A mode of the given timing on the screen's first output, set on its CRTC.
bool SetTimedMode(xcb_connection_t *c, xcb_window_t root, const char *name, uint32_t dotClock, uint16_t width,
                  uint16_t height, uint16_t htotal, uint16_t vtotal, uint32_t flags) {
  // Each step needs the reply of an earlier one: the output, then its CRTC, then the new mode's
  // id. A missing reply makes the function return false.
  TXcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                   nullptr));
  if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1) return false;
  const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
  TXcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
      c, xcb_randr_get_output_info(c, output, resources->config_timestamp), nullptr));
  // An output that no CRTC drives leaves nothing to set the mode on.
  if (!info || info->crtc == XCB_NONE) return false;
  // The id stays zero in the request; the server chooses one and returns it as created->mode.
  xcb_randr_mode_info_t mode{};
  mode.width = width;
  mode.height = height;
  mode.dot_clock = dotClock;
  mode.hsync_start = static_cast<uint16_t>(width + 8);
  mode.hsync_end = static_cast<uint16_t>(width + 16);
  mode.htotal = htotal;
  mode.vsync_start = static_cast<uint16_t>(height + 2);
  mode.vsync_end = static_cast<uint16_t>(height + 4);
  mode.vtotal = vtotal;
  // The name travels separately from the structure, so its length must be given. RandR refuses a
  // name another mode already has, so each call needs a new one.
  mode.name_len = static_cast<uint16_t>(std::strlen(name));
  mode.mode_flags = flags;
  TXcbReply<xcb_randr_create_mode_reply_t> created(
      xcb_randr_create_mode_reply(c, xcb_randr_create_mode(c, root, mode, mode.name_len, name), nullptr));
  if (!created) return false;
  // Unlike the replies around it, this is an error object: null means success. The mode must
  // belong to the output before a CRTC can show it there.
  TXcbReply<xcb_generic_error_t> added(
      xcb_request_check(c, xcb_randr_add_output_mode_checked(c, output, created->mode)));
  if (added) return false;
  TXcbReply<xcb_randr_set_crtc_config_reply_t> set(xcb_randr_set_crtc_config_reply(
      c,
      xcb_randr_set_crtc_config(c, info->crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0,
                                created->mode, XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
      nullptr));
  // A reply alone is not enough, since the server can answer with a failure status and leave the
  // old mode in place.
  return set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

TEST_F(TXDrawTest, RefreshRateIsTheTimingOfTheCrtcsMode) {
  // The modes take the screen's own size, so the CRTC placed at (0, 0) covers it exactly and fits
  // inside it.
  const uint16_t width = Screen->width_in_pixels, height = Screen->height_in_pixels;
  const TXArea screen{0, 0, width, height};
  const TXArea beside{width, 0, 100, 100};  // no CRTC shows it
  // The version is negotiated before any other RandR request; reading the current screen
  // resources, as SetTimedMode does, needs 1.3.
  ASSERT_GE(UseRandr(Connection), 3) << "the server has no RandR 1.3";
  const struct {
    const char *Name;
    uint32_t DotClock;
    uint16_t HTotal, VTotal;
    uint32_t Flags;
    // Dot clock over total pixels per frame. Interlace doubles it: 74250000 / (2200 * 1125) is 30
    // frames, so 60 fields. Double scan halves it by doubling the lines, 525 to 1050. Zero totals
    // must give the unknown rate, not a division by zero.
    double Rate;
  } modes[] = {
      {"timed-75", 151250000, 2144, 942, 0, 151250000.0 / (2144.0 * 942.0)},
      {"timed-interlaced", 74250000, 2200, 1125, XCB_RANDR_MODE_FLAG_INTERLACE, 60.0},
      {"timed-doublescan", 25175000, 800, 525, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN,
       25175000.0 / (800.0 * 1050.0)},
      {"untimed", 0, 0, 0, 0, UnknownRefreshRate},
  };
  for (const auto &m : modes) {
    SCOPED_TRACE(m.Name);
    // Stops the whole test on failure, because RefreshRate would otherwise measure the mode left
    // from the previous round.
    ASSERT_TRUE(SetTimedMode(Connection, Screen->root, m.Name, m.DotClock, width, height, m.HTotal, m.VTotal,
                             m.Flags))
        << "the server did not take the mode";
    EXPECT_NEAR(RefreshRate(Connection, Screen->root, screen), m.Rate, 1e-9);
    // The area starts at the first column right of the screen, so the rate must stay unknown even
    // while the CRTC has a timed mode.
    EXPECT_EQ(RefreshRate(Connection, Screen->root, beside), UnknownRefreshRate);
  }
}

}  // namespace
