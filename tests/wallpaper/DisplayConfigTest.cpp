// GNOME's monitors from a recorded GetCurrentState reply of Mutter's
// DisplayConfig, and the size of the one picture a desktop shows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DisplayConfig.h"

namespace {

struct TVariantUnref {
  void operator()(GVariant *v) const { g_variant_unref(v); }
};
using TVariant = std::unique_ptr<GVariant, TVariantUnref>;

TVariant Parse(const std::string &text) {
  GError *error = nullptr;
  TVariant value(g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, &error));
  EXPECT_TRUE(value) << (error ? error->message : "");
  g_clear_error(&error);
  return value;
}

// A laptop panel of 2880x1800 at scale 2 on the left, and a 1920x1080
// monitor turned a quarter (transform 1) on its right; the layout in logical
// units. Each monitor lists a mode that is not current before the one that is.
constexpr char TwoMonitors[] = R"((uint32 7,
  [(('eDP-1', 'BOE', '0x0bca', '0x00000000'),
    [('2560x1600@60', 2560, 1600, 60.0, 2.0, [1.0, 2.0], @a{sv} {}),
     ('2880x1800@60', 2880, 1800, 60.0, 2.0, [1.0, 2.0], {'is-current': <true>, 'is-preferred': <true>})],
    @a{sv} {}),
   (('DP-1', 'DEL', 'U2419H', '7XYZ'),
    [('1280x720@60', 1280, 720, 60.0, 1.0, [1.0], @a{sv} {}),
     ('1920x1080@60', 1920, 1080, 60.0, 1.0, [1.0], {'is-current': <true>})],
    @a{sv} {})],
  [(0, 0, 2.0, uint32 0, true, [('eDP-1', 'BOE', '0x0bca', '0x00000000')], @a{sv} {}),
   (1440, 0, 1.0, uint32 1, false, [('DP-1', 'DEL', 'U2419H', '7XYZ')], @a{sv} {})],
  {'layout-mode': <uint32 LAYOUT>}))";

std::string WithLayout(const char *mode) {
  std::string text = TwoMonitors;
  text.replace(text.find("LAYOUT"), 6, mode);
  return text;
}

TEST(WallpaperDisplayConfig, OutputsFromTheReply) {
  const struct {
    const char *Mode;
    int32_t PanelWidth, PanelHeight;  // the panel's size in the layout
  } cases[] = {{"1", 1440, 900}, {"2", 2880, 1800}};
  for (const auto &c : cases) {
    const TVariant reply = Parse(WithLayout(c.Mode));
    const auto outputs = DisplayConfigOutputs(reply.get());
    ASSERT_TRUE(outputs) << c.Mode;
    ASSERT_EQ(outputs->size(), 2u);
    const TOutputGeometry &panel = (*outputs)[0], &turned = (*outputs)[1];
    EXPECT_EQ(panel.Name, "eDP-1");
    EXPECT_EQ(panel.PixelWidth, 2880);
    EXPECT_EQ(panel.PixelHeight, 1800);
    EXPECT_EQ(panel.Width, c.PanelWidth) << c.Mode;
    EXPECT_EQ(panel.Height, c.PanelHeight) << c.Mode;
    EXPECT_EQ(turned.Name, "DP-1");
    EXPECT_EQ(turned.X, 1440);
    EXPECT_EQ(turned.PixelWidth, 1080);
    EXPECT_EQ(turned.PixelHeight, 1920);
    EXPECT_EQ(turned.Width, 1080);
    EXPECT_EQ(turned.Height, 1920);
  }
}

TEST(WallpaperDisplayConfig, RefusesAReplyOfAnotherShape) {
  for (const char *text : {"(uint32 1,)", "('GetCurrentState', 7)", "@a{sv} {}"}) {
    const TVariant reply = Parse(text);
    EXPECT_FALSE(DisplayConfigOutputs(reply.get())) << text;
  }
  EXPECT_FALSE(DisplayConfigOutputs(nullptr));
}

// Zooming, the picture is the size of the output with the most pixels;
// spanning, the layout's bounding box at the highest density among them.
TEST(WallpaperDisplayConfig, TheOnePicturesSize) {
  const TVariant reply = Parse(WithLayout("1"));
  const std::vector<TOutputGeometry> outputs = *DisplayConfigOutputs(reply.get());
  const struct {
    bool Span;
    int32_t Width, Height;
  } cases[] = {{false, 2880, 1800}, {true, (1440 + 1080) * 2, 1920 * 2}};
  for (const auto &c : cases) {
    const TOutputGeometry picture = DesktopPictureGeometry(outputs, c.Span, "gnome");
    EXPECT_EQ(picture.Name, "gnome");
    EXPECT_EQ(picture.PixelWidth, c.Width) << c.Span;
    EXPECT_EQ(picture.PixelHeight, c.Height) << c.Span;
  }
}

}  // namespace
