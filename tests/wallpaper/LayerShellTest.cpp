// The layer-shell back end against a small real compositor in the test
// process (TestCompositor.h), for what a headless sway cannot show on
// demand: the buffer at a preferred fractional scale (sway 1.7 tells none);
// an output whose global goes or whose layer surface is closed loses
// its surface and every buffer while the other keeps its own; an output that
// gets no frame callbacks gets no new picture rendered; the buffers a fade
// takes under a compositor that holds the buffer it shows and under one that
// releases it at once; an output of no size or of one no picture fits beside
// a normal one; buffers that cannot be made for a first picture or in the
// middle of a fade; the fade's memory ceiling; and a display that goes
// away. The program's loop is played by the test: BeforeWait, a wait on the
// back end's descriptor, AfterWait, and any exception out of them fails the
// test.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/Files.h"
#include "settings/Settings.h"
#include "synthesis/FrameBlend.h"
#include "tests/wallpaper/TestCompositor.h"
#include "wallpaper/Backend.h"
#include "wallpaper/Pictures.h"
#include "wallpaper/wayland/protocols/wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t FirstSeed = 200;
constexpr int PollMilliseconds = 20;
// Long enough for a stalled back end to be told from a slow machine; the
// test fails then rather than hangs. Nothing is timed.
constexpr auto GiveUpAfter = 60s;

const std::vector<TTestOutputShape> TwoOutputs = {{"OUT-A", 0, 0, 64, 48}, {"OUT-B", 64, 0, 40, 48}};

TBackendDriver LayerShellDriver() {
  for (const TBackendDriver &driver : BackendDrivers())
    if (std::string(driver.Name) == "layer-shell") return driver;
  throw std::runtime_error("the layer-shell back end is not linked in");
}

// The outputs as the back end sees them: at scale 1, pixels are logical units.
std::vector<TOutputGeometry> Layout(const std::vector<TTestOutputShape> &shapes) {
  std::vector<TOutputGeometry> layout;
  for (const TTestOutputShape &shape : shapes)
    layout.push_back({shape.Name, shape.X, shape.Y, shape.Width, shape.Height, shape.Width, shape.Height});
  return layout;
}

std::vector<uint32_t> Pixels(const TPicture &picture) {
  std::vector<uint32_t> pixels(static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height));
  RenderPicture(picture, pixels.data());
  return pixels;
}

// The weight (0..FadeSteps) at which `frame` is exactly the blend of the two
// pictures; -1 when it is no blend of them.
int BlendWeight(const std::vector<uint32_t> &older, const std::vector<uint32_t> &newer,
                const std::vector<uint32_t> &frame) {
  if (frame.size() != older.size() || frame.size() != newer.size()) return -1;
  std::vector<uint32_t> blend(frame.size());
  for (uint32_t weight = 0; weight <= FadeSteps; ++weight) {
    BlendFrames(older.data(), newer.data(), blend.data(), blend.size(), weight);
    if (blend == frame) return static_cast<int>(weight);
  }
  return -1;
}

// The frames committed from `from` on fade from the older picture to the
// newer: each exactly their blend, at a weight that only grows, some
// strictly between the two, the last the newer picture itself.
void ExpectFade(const std::vector<TCommittedFrame> &frames, size_t from, const std::vector<uint32_t> &older,
                const std::vector<uint32_t> &newer) {
  int last = 0, between = 0;
  for (size_t k = from; k < frames.size(); ++k) {
    const int weight = BlendWeight(older, newer, frames[k].Pixels);
    ASSERT_GE(weight, last) << "frame " << k << " is no blend, or goes back";
    between += weight > 0 && weight < static_cast<int>(FadeSteps);
    last = weight;
  }
  EXPECT_EQ(last, static_cast<int>(FadeSteps));
  EXPECT_GT(between, 0) << "no frame between the two pictures: a cut, not a fade";
}

std::string ReadText(const fs::path &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A folder of the test's own, removed when the test ends, passed or failed.
struct TScratchFolder {
  TScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "chromulet-layer-shell-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  TScratchFolder(const TScratchFolder &) = delete;
  TScratchFolder &operator=(const TScratchFolder &) = delete;
  fs::path Path;
};

// What the process writes on stderr while the object lives, in a file of
// its own that can be read at any time (the loop's wait watches for a line).
// Afterwards it goes to the real stderr too, so that nothing is lost.
class TStderrFile {
 public:
  explicit TStderrFile(const fs::path &folder) : Path(folder / "stderr.txt") {
    std::fflush(stderr);
    Saved = dup(STDERR_FILENO);
    const int file = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Saved < 0 || file < 0 || dup2(file, STDERR_FILENO) < 0)
      throw std::runtime_error(std::string("cannot send stderr to a file: ") + std::strerror(errno));
    close(file);
  }
  ~TStderrFile() {
    std::fflush(stderr);
    dup2(Saved, STDERR_FILENO);
    close(Saved);
    std::cerr << Text();
  }
  TStderrFile(const TStderrFile &) = delete;
  TStderrFile &operator=(const TStderrFile &) = delete;

  std::string Text() const { return ReadText(Path); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream text(Text());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

 private:
  fs::path Path;
  int Saved = -1;
};

// No file of the process may grow beyond `bytes` while the object lives
// (RLIMIT_FSIZE): a memory file of more cannot be made (ftruncate fails with
// EFBIG), as where memory has run out. SIGXFSZ is ignored meanwhile, so that
// the call fails rather than the signal ending the process.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &Saved) != 0) throw std::runtime_error("getrlimit failed");
    SavedAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = Saved;
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, SavedAction);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

 private:
  rlimit Saved{};
  void (*SavedAction)(int) = SIG_DFL;
};

// The error a memory file of that size meets now: 0 where it can be made.
int MemoryFileError(uint64_t bytes) {
  try {
    MakeMemoryFile("chromulet-layer-shell-test", bytes);
    return 0;
  } catch (const TFileError &e) {
    return e.Error();
  }
}

// chromulet-wallpaper's back end on the test compositor, with the loop the
// program runs.
class TWallpaperClient {
 public:
  TWallpaperClient(TTestCompositor &compositor, double fadeSeconds, bool span,
                   const std::string &stateFolder = "")
      : Compositor(compositor), Pictures(TSettings{}, FirstSeed, span, stateFolder) {
    setenv("WAYLAND_SOCKET", std::to_string(compositor.TakeClientSocket()).c_str(), 1);
    Backend = LayerShellDriver().Open(Pictures, TBackendSettings{fadeSeconds});
  }

  // Runs the loop until `reached` holds on the compositor's thread; false
  // when it does not come.
  bool RunUntil(const std::function<bool(TTestCompositor &)> &reached) {
    const auto giveUp = std::chrono::steady_clock::now() + GiveUpAfter;
    while (!Compositor.Run([&] { return reached(Compositor); })) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      Backend->BeforeWait();
      pollfd wait{Backend->Descriptors().front(), POLLIN, 0};
      const int ready = poll(&wait, 1, PollMilliseconds);
      Backend->AfterWait(ready > 0);
    }
    return true;
  }

  TBackend &Back() { return *Backend; }

 private:
  TTestCompositor &Compositor;
  TPictureMaker Pictures;
  std::unique_ptr<TBackend> Backend;
};

// The output shows a picture, asks for no frame callback and keeps one
// buffer (a buffer let go of goes once the compositor releases it).
bool Standing(TTestCompositor &compositor, size_t output) {
  const TTestSurface *surface = compositor.SurfaceOn(output);
  return surface != nullptr && !surface->Committed.empty() && surface->Shown != nullptr &&
         surface->Frames.empty() && surface->PendingFrames.empty() &&
         compositor.LiveBuffers(surface->Committed.back().Width, surface->Committed.back().Height) == 1;
}
bool BothStanding(TTestCompositor &compositor) { return Standing(compositor, 0) && Standing(compositor, 1); }

// Standing with exactly these pixels.
bool Showing(TTestCompositor &compositor, size_t output, const std::vector<uint32_t> &pixels) {
  return Standing(compositor, output) && compositor.SurfaceOn(output)->Committed.back().Pixels == pixels;
}

// What each output's layer surface asked for: a background over its whole
// output, reserving nothing and moved for no one, taking no keyboard, in the
// program's namespace; and the first pictures, one apiece from the seeds in
// the order of the outputs' names, or, spanning, one over their layout.
TEST(LayerShell, EachOutputGetsABackgroundWithItsPicture) {
  for (const bool span : {false, true}) {
    SCOPED_TRACE(span ? "spanning" : "a picture per output");
    TTestCompositor compositor(TwoOutputs, TBufferRelease::WhenReplaced);
    TWallpaperClient client(compositor, 0.0, span);
    ASSERT_TRUE(client.RunUntil(BothStanding));

    TPictureMaker expected(TSettings{}, FirstSeed, span, "");
    const std::vector<TPicture> pictures = expected.Next(Layout(TwoOutputs));
    for (size_t i = 0; i < TwoOutputs.size(); ++i) {
      SCOPED_TRACE(TwoOutputs[i].Name);
      compositor.Run([&] {
        const TTestSurface &surface = *compositor.SurfaceOn(i);
        EXPECT_EQ(surface.LayerKind, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND);
        EXPECT_EQ(surface.Anchor, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        EXPECT_EQ(surface.ExclusiveZone, -1);
        EXPECT_EQ(surface.Keyboard, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        EXPECT_EQ(surface.Namespace, "chromulet-wallpaper");
        ASSERT_EQ(surface.Committed.size(), 1u) << "the first picture is drawn once";
        EXPECT_EQ(surface.Committed.back().Width, TwoOutputs[i].Width);
        EXPECT_EQ(surface.Committed.back().Height, TwoOutputs[i].Height);
        EXPECT_TRUE(surface.Committed.back().Pixels == Pixels(pictures[i])) << "not the picture of its seed";
        EXPECT_EQ(compositor.LiveBuffers(TwoOutputs[i].Width, TwoOutputs[i].Height), 1);
      });
    }
  }
}

// Each output's picture is made at its own pixels and shown at its logical
// size: at an integer scale a buffer of the logical size times the scale,
// with that buffer scale; at a fractional one (a mode that is not the
// logical size times wl_output's integer scale) a buffer of the mode's size
// shown through the viewport at the logical size; and where the compositor
// tells its preferred fractional scale, a buffer of the logical size times
// that scale (here other than the mode, to tell the two apart).
TEST(LayerShell, PicturesAtEachOutputsOwnPixels) {
  struct TCase {
    const char *Name;
    TTestOutputShape Shape;
    TTestOffers Offers;
    int32_t Width, Height, BufferScale, ViewWidth, ViewHeight;
  };
  const TCase cases[] = {
      {"scale 1", {"OUT-A", 0, 0, 64, 48}, {true, false}, 64, 48, 1, -1, -1},
      {"scale 2", {"OUT-A", 0, 0, 32, 24, 64, 48, 2}, {true, false}, 64, 48, 2, -1, -1},
      {"a 96x72 mode shown as 64x48", {"OUT-A", 0, 0, 64, 48, 96, 72, 2}, {true, false}, 96, 72, 1, 64, 48},
      {"preferred scale 1.25", {"OUT-A", 0, 0, 64, 48, 96, 72, 2, 150}, {true, true}, 80, 60, 1, 64, 48},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TTestCompositor compositor({c.Shape}, TBufferRelease::WhenReplaced, c.Offers);
    TWallpaperClient client(compositor, 0.0, false);
    ASSERT_TRUE(client.RunUntil([](TTestCompositor &t) { return Standing(t, 0); }));
    TPictureMaker expected(TSettings{}, FirstSeed, false, "");
    const TPicture picture =
        expected.Next({{c.Shape.Name, 0, 0, c.Shape.Width, c.Shape.Height, c.Width, c.Height}})[0];
    compositor.Run([&] {
      const TTestSurface &surface = *compositor.SurfaceOn(0);
      ASSERT_EQ(surface.Committed.size(), 1u) << "the first picture is drawn once";
      const TCommittedFrame &frame = surface.Committed.back();
      EXPECT_EQ(frame.Width, c.Width);
      EXPECT_EQ(frame.Height, c.Height);
      EXPECT_EQ(frame.BufferScale, c.BufferScale);
      EXPECT_EQ(frame.ViewWidth, c.ViewWidth);
      EXPECT_EQ(frame.ViewHeight, c.ViewHeight);
      EXPECT_TRUE(frame.Pixels == Pixels(picture)) << "not the picture of its seed at that size";
    });
  }
}

// An output that goes, by its global or by its layer surface closed, loses
// its surface, its layer surface and every buffer, and a removed one its
// wl_output; the other output keeps its own. Each picture on its own, the
// other's picture stays as it was; spanning, the other gets the next picture
// over the layout left.
TEST(LayerShell, OutputThatGoesLosesItsSurfaceAndBuffers) {
  struct TCase {
    const char *Name;
    bool Removed;  // else its layer surface is closed
    bool Span;
  };
  const TCase cases[] = {{"global removed", true, false},
                         {"layer surface closed", false, false},
                         {"global removed, spanning", true, true},
                         {"layer surface closed, spanning", false, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TTestCompositor compositor(TwoOutputs, TBufferRelease::WhenReplaced);
    TWallpaperClient client(compositor, 0.0, c.Span);
    ASSERT_TRUE(client.RunUntil(BothStanding));
    const TTestOutputShape &gone = TwoOutputs[0], &kept = TwoOutputs[1];
    const size_t keptCommits = compositor.Run([&] { return compositor.SurfaceOn(1)->Committed.size(); });

    compositor.Run([&] {
      if (c.Removed)
        compositor.RemoveOutput(0);
      else
        compositor.CloseLayerSurface(0);
    });
    ASSERT_TRUE(client.RunUntil([](TTestCompositor &t) { return !t.SurfaceOn(0)->Alive; }));

    TPictureMaker expected(TSettings{}, FirstSeed, c.Span, "");
    expected.Next(Layout(TwoOutputs));
    const std::vector<TPicture> spanned = expected.Next(Layout({kept}));
    if (c.Span) {
      ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 1, Pixels(spanned[0])); }))
          << "the output left did not get the picture over its own layout";
    }
    compositor.Run([&] {
      const TTestSurface &goneSurface = *compositor.SurfaceOn(0);
      EXPECT_FALSE(goneSurface.LayerAlive);
      EXPECT_EQ(compositor.LiveBuffers(gone.Width, gone.Height), 0);
      if (c.Removed) {
        EXPECT_TRUE(compositor.Output(0).Bound.empty()) << "its wl_output was not released";
      }

      const TTestSurface &keptSurface = *compositor.SurfaceOn(1);
      EXPECT_TRUE(keptSurface.Alive);
      EXPECT_TRUE(keptSurface.LayerAlive);
      EXPECT_NE(keptSurface.Shown, nullptr);
      EXPECT_EQ(compositor.LiveBuffers(kept.Width, kept.Height), 1);
      if (!c.Span) {
        EXPECT_EQ(keptSurface.Committed.size(), keptCommits) << "the output left was drawn again";
      }
    });
  }
}

// A new picture: an output that gets no frame callbacks (the compositor
// does not show it) gets no new picture rendered, no new buffer and no
// frame; the other fades, each frame exactly the blend of the old and the
// new picture at a weight that only grows, to the new picture itself. The
// hidden one fades once shown. A fade takes two buffers more than the one
// standing, and one more only under a compositor that holds the buffer it
// shows; afterwards one stands, and no frame callback is asked for. The
// record follows what each output shows.
TEST(LayerShell, FadesComeAtFrameCallbacksWithinTheirBuffers) {
  struct TCase {
    const char *Name;
    TBufferRelease Release;
    int MostExtraBuffers;
  };
  const TCase cases[] = {{"held while shown", TBufferRelease::WhenReplaced, 3},
                         {"released at once", TBufferRelease::AtCommit, 2}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const TScratchFolder scratch;
    const fs::path &state = scratch.Path;
    TTestCompositor compositor(TwoOutputs, c.Release);
    TWallpaperClient client(compositor, 0.3, false, state.string());
    ASSERT_TRUE(client.RunUntil(BothStanding));

    TPictureMaker expected(TSettings{}, FirstSeed, false, "");
    const std::vector<TPicture> first = expected.Next(Layout(TwoOutputs));
    const std::vector<TPicture> second = expected.Next(Layout(TwoOutputs));
    EXPECT_NE(ReadText(state / "OUT-A.sources").find("seed 200\n"), std::string::npos);

    // OUT-A hidden: only OUT-B fades.
    const size_t firstCommits = compositor.Run([&] {
      compositor.Output(0).Visible = false;
      compositor.ResetPeakLiveBuffers();
      return compositor.SurfaceOn(1)->Committed.size();
    });
    client.Back().NextPictures();
    const std::vector<uint32_t> newB = Pixels(second[1]);
    ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 1, newB); }));
    compositor.Run([&] {
      const TTestSurface &hidden = *compositor.SurfaceOn(0);
      EXPECT_EQ(hidden.Committed.size(), 1u) << "the hidden output got a frame";
      EXPECT_EQ(compositor.BuffersMade(64, 48), 1) << "the hidden output's new picture was rendered";
      EXPECT_EQ(hidden.Frames.size(), 1u) << "the hidden output waits for one frame callback";
      EXPECT_LE(compositor.PeakLiveBuffers(), 2 + c.MostExtraBuffers);
      EXPECT_EQ(compositor.LiveBuffers(40, 48), 1);

      ExpectFade(compositor.SurfaceOn(1)->Committed, firstCommits, Pixels(first[1]), newB);
    });
    EXPECT_NE(ReadText(state / "OUT-B.sources").find("seed 203\n"), std::string::npos);
    EXPECT_NE(ReadText(state / "OUT-A.sources").find("seed 200\n"), std::string::npos)
        << "the record names a picture the hidden output does not show";

    // Shown again, OUT-A fades in its new picture.
    compositor.Run([&] { compositor.Output(0).Visible = true; });
    const std::vector<uint32_t> newA = Pixels(second[0]);
    ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 0, newA); }));
    compositor.Run([&] {
      EXPECT_GT(compositor.SurfaceOn(0)->Committed.size(), 2u) << "no fade";
      EXPECT_EQ(compositor.LiveBuffers(64, 48), 1);
      EXPECT_EQ(compositor.LiveBuffers(40, 48), 1);
    });
    EXPECT_NE(ReadText(state / "OUT-A.sources").find("seed 202\n"), std::string::npos);
  }
}

// An output whose pixels fit no picture beside a normal one: its mode and
// its configure of no size, a configure of no size beside a real mode (with
// and without a viewport, which must then be given no empty destination),
// or a side beyond any picture's. It gets no picture and no buffer, told in
// one line, while the other gets its picture as if alone, each on its own or
// spanning, and nothing ends the back end. Once the output changes to a size
// that fits, it gets its picture: the next of the sequence, or, spanning,
// both outputs the next picture over their layout.
TEST(LayerShell, OutputThatFitsNoPictureGetsNoneWhileTheOtherGoesOn) {
  struct TCase {
    const char *Name;
    TTestOutputShape Odd;
    TTestOffers Offers;
    bool Span;
  };
  const TTestOutputShape normal = {"OUT-B", 64, 0, 40, 48};
  const TCase cases[] = {
      {"a mode and a configure of no size", {"OUT-A", 0, 0, 0, 0}, {}, false},
      {"a configure of no size, a mode of 64x48", {"OUT-A", 0, 0, 0, 0, 64, 48}, {}, false},
      {"a configure of no size, a mode of 64x48, a viewporter",
       {"OUT-A", 0, 0, 0, 0, 64, 48},
       {true, false},
       false},
      {"20000x48, wider than any picture", {"OUT-A", 0, 0, 20000, 48}, {}, false},
      {"a mode and a configure of no size, spanning", {"OUT-A", 0, 0, 0, 0}, {}, true},
  };
  const TTestOutputShape fitting = {"OUT-A", 0, 0, 64, 48};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const TScratchFolder scratch;
    const TStderrFile told(scratch.Path);
    TTestCompositor compositor({c.Odd, normal}, TBufferRelease::WhenReplaced, c.Offers);
    TWallpaperClient client(compositor, 0.0, c.Span);
    TPictureMaker expected(TSettings{}, FirstSeed, c.Span, "");
    const std::vector<uint32_t> alone = Pixels(expected.Next(Layout({normal}))[0]);
    ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 1, alone); }));
    compositor.Run([&] {
      EXPECT_TRUE(compositor.SurfaceOn(0)->Committed.empty()) << "the output that fits no picture showed one";
      EXPECT_EQ(compositor.Buffers().size(), 1u) << "a buffer beside the normal output's";
    });
    const std::vector<std::string> lines = told.Lines();
    ASSERT_EQ(lines.size(), 1u) << told.Text();
    EXPECT_EQ(lines[0].rfind("chromulet-wallpaper: the output OUT-A is ", 0), 0u) << lines[0];

    const size_t normalCommits = compositor.Run([&] {
      compositor.ResizeOutput(0, fitting.Width, fitting.Height);
      return compositor.SurfaceOn(1)->Committed.size();
    });
    const std::vector<TPicture> next = expected.Next(c.Span ? Layout({fitting, normal}) : Layout({fitting}));
    const std::vector<uint32_t> resized = Pixels(next[0]);
    if (c.Span) {
      const std::vector<uint32_t> spanned = Pixels(next[1]);
      ASSERT_TRUE(client.RunUntil(
          [&](TTestCompositor &t) { return Showing(t, 0, resized) && Showing(t, 1, spanned); }));
    } else {
      ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 0, resized); }));
      compositor.Run([&] {
        EXPECT_EQ(compositor.SurfaceOn(1)->Committed.size(), normalCommits) << "the normal output changed";
      });
    }
    compositor.Run([&] {
      EXPECT_EQ(compositor.SurfaceOn(0)->Committed.size(), 1u);
      const size_t made = compositor.Buffers().size();
      EXPECT_EQ(compositor.BuffersMade(fitting.Width, fitting.Height) + compositor.BuffersMade(40, 48),
                static_cast<int>(made))
          << "a buffer of a size no output has";
    });
    EXPECT_EQ(told.Lines().size(), 1u) << told.Text();
  }
}

// Buffers that cannot be made while a picture fades in (the process's file
// size limit below a frame's size: every new memory file fails, as where
// memory has run out): when the new picture's buffer is to be made at the
// fade's first frame callback, or a frame's at a later one. Nothing ends the
// back end; the output keeps showing a whole picture, told in one line: the
// new one cut in where a buffer can still be had (the one the compositor
// released, or the new picture's of the fade begun), else the one it
// showed. Once buffers can be made again, the next picture fades in as ever.
TEST(LayerShell, BufferThatCannotBeMadeInAFadeLeavesAWholePicture) {
  struct TCase {
    const char *Name;
    TBufferRelease Release;
    bool InTheFade;  // else at its first frame callback
    bool CutIn;      // else the picture shown stays
  };
  const TCase cases[] = {
      {"the new picture's buffer, the one shown held", TBufferRelease::WhenReplaced, false, false},
      {"the new picture's buffer, the one shown released", TBufferRelease::AtCommit, false, true},
      {"a frame's buffer, the one shown held", TBufferRelease::WhenReplaced, true, true},
      {"a frame's buffer, the one shown released", TBufferRelease::AtCommit, true, true},
  };
  const TTestOutputShape shape = {"OUT-A", 0, 0, 64, 48};
  const uint64_t frameBytes = 64 * 48 * 4;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const TScratchFolder scratch;
    const TStderrFile told(scratch.Path);
    TTestCompositor compositor({shape}, c.Release);
    TWallpaperClient client(compositor, 0.3, false);
    ASSERT_TRUE(client.RunUntil([](TTestCompositor &t) { return Standing(t, 0); }));
    TPictureMaker expected(TSettings{}, FirstSeed, false, "");
    const std::vector<uint32_t> first = Pixels(expected.Next(Layout({shape}))[0]);
    const std::vector<uint32_t> second = Pixels(expected.Next(Layout({shape}))[0]);
    const std::vector<uint32_t> third = Pixels(expected.Next(Layout({shape}))[0]);

    std::optional<TFileSizeLimit> limit;
    const size_t commits = compositor.Run([&] {
      // In the fade: its first frame callback alone is answered, which makes
      // the new picture's buffer; the limit comes before the next.
      if (c.InTheFade) compositor.Output(0).FrameCallbacksLeft = 1;
      return compositor.SurfaceOn(0)->Committed.size();
    });
    if (!c.InTheFade) limit.emplace(frameBytes - 1);
    client.Back().NextPictures();
    if (c.InTheFade) {
      ASSERT_TRUE(client.RunUntil([](TTestCompositor &t) {
        return t.BuffersMade(64, 48) == 2 && t.SurfaceOn(0)->Frames.size() == 1;
      }));
      limit.emplace(frameBytes - 1);
      compositor.Run([&] { compositor.Output(0).FrameCallbacksLeft = -1; });
    }
    ASSERT_EQ(MemoryFileError(frameBytes), EFBIG) << "the limit does not stop a frame's memory file";
    // Told once the output is dealt with; the picture cut in is committed after.
    const std::vector<uint32_t> &whole = c.CutIn ? second : first;
    ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) {
      return told.Text().find("OUT-A") != std::string::npos && Showing(t, 0, whole);
    })) << "not the whole picture expected";
    compositor.Run([&] {
      EXPECT_EQ(compositor.SurfaceOn(0)->Committed.size(), commits + (c.CutIn ? 1 : 0))
          << "frames other than the picture shown";
    });
    const std::vector<std::string> lines = told.Lines();
    ASSERT_EQ(lines.size(), 1u) << told.Text();
    EXPECT_EQ(lines[0].rfind("chromulet-wallpaper: on the output OUT-A: cannot make a frame buffer of 64x48 "
                             "pixels: File too large; ",
                             0),
              0u)
        << lines[0];

    limit.reset();
    const size_t before = compositor.Run([&] { return compositor.SurfaceOn(0)->Committed.size(); });
    client.Back().NextPictures();
    ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 0, third); }));
    compositor.Run([&] { ExpectFade(compositor.SurfaceOn(0)->Committed, before, whole, third); });
    EXPECT_EQ(told.Lines().size(), 1u) << told.Text();
  }
}

// A first picture whose buffer cannot be made (a file size limit between the
// two outputs' frame sizes): that output shows nothing, told in one line,
// while the other shows its picture; nothing ends the back end. The next
// pictures go on where they can: the other output fades, the first is told
// again; alone, the change fails as a whole, for the loop to try again soon.
// Once buffers can be made, the next pictures reach both.
TEST(LayerShell, FirstPictureWhoseBufferCannotBeMadeWaitsForTheNext) {
  const TTestOutputShape big = {"OUT-A", 0, 0, 64, 48}, small = {"OUT-B", 64, 0, 16, 16};
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "alone" : "beside an output whose buffers can be made");
    const std::vector<TTestOutputShape> shapes = alone ? std::vector{big} : std::vector{big, small};
    const TScratchFolder scratch;
    const TStderrFile told(scratch.Path);
    TTestCompositor compositor(shapes, TBufferRelease::WhenReplaced);
    TPictureMaker expected(TSettings{}, FirstSeed, false, "");
    const std::vector<TPicture> first = expected.Next(Layout(shapes));
    const std::vector<TPicture> second = expected.Next(Layout(shapes));
    const std::vector<TPicture> third = expected.Next(Layout(shapes));
    // The other output's pictures, and the third of the first.
    const auto other = [&](const std::vector<TPicture> &pictures) {
      return alone ? std::vector<uint32_t>{} : Pixels(pictures[1]);
    };
    const std::vector<uint32_t> firstB = other(first), secondB = other(second), thirdB = other(third);
    const std::vector<uint32_t> thirdA = Pixels(third[0]);

    std::optional<TFileSizeLimit> limit(std::in_place, 4096);
    ASSERT_EQ(MemoryFileError(64 * 48 * 4), EFBIG);
    ASSERT_EQ(MemoryFileError(16 * 16 * 4), 0);
    TWallpaperClient client(compositor, 0.3, false);
    if (!alone) {
      ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 1, firstB); }));
    }
    ASSERT_EQ(told.Lines().size(), 1u) << told.Text();
    EXPECT_EQ(
        told.Lines()[0].rfind("chromulet-wallpaper: on the output OUT-A: cannot make a frame buffer", 0), 0u);

    if (alone) {
      try {
        client.Back().NextPictures();
        ADD_FAILURE() << "a change that reached no output went through";
      } catch (const TPassingFault &e) {
        EXPECT_NE(std::string(e.what()).find("OUT-A"), std::string::npos) << e.what();
      }
    } else {
      client.Back().NextPictures();
      ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 1, secondB); }));
    }
    // Told by the back end where the change went on elsewhere, else by the loop.
    EXPECT_EQ(told.Lines().size(), alone ? 1u : 2u) << told.Text();
    compositor.Run([&] {
      EXPECT_TRUE(compositor.SurfaceOn(0)->Committed.empty());
      EXPECT_EQ(compositor.BuffersMade(64, 48), 0);
    });

    limit.reset();
    client.Back().NextPictures();
    ASSERT_TRUE(client.RunUntil(
        [&](TTestCompositor &t) { return Showing(t, 0, thirdA) && (alone || Showing(t, 1, thirdB)); }));
  }
}

// A fade that would take more than MaxFadeBytesPerOutput: an output of just
// over 16 megapixels (four frames of it go beyond 256 MiB) gets its new
// picture cut in, in one buffer beside the one shown, with no frame between.
TEST(LayerShell, FadeBeyondItsMemoryCeilingIsACut) {
  const TTestOutputShape shape = {"OUT-A", 0, 0, 4097, 4096};
  ASSERT_FALSE(FadeFits(shape.Width, shape.Height, 4));
  ASSERT_TRUE(FadeFits(shape.Width, shape.Height - 1, 4));
  TTestCompositor compositor({shape}, TBufferRelease::WhenReplaced);
  TWallpaperClient client(compositor, 0.3, false);
  ASSERT_TRUE(client.RunUntil([](TTestCompositor &t) { return Standing(t, 0); }));
  TPictureMaker expected(TSettings{}, FirstSeed, false, "");
  expected.Next(Layout({shape}));
  const std::vector<uint32_t> second = Pixels(expected.Next(Layout({shape}))[0]);
  const size_t commits = compositor.Run([&] {
    compositor.ResetPeakLiveBuffers();
    return compositor.SurfaceOn(0)->Committed.size();
  });
  client.Back().NextPictures();
  ASSERT_TRUE(client.RunUntil([&](TTestCompositor &t) { return Showing(t, 0, second); }));
  compositor.Run([&] {
    EXPECT_EQ(compositor.SurfaceOn(0)->Committed.size(), commits + 1) << "frames between the two pictures";
    EXPECT_LE(compositor.PeakLiveBuffers(), 2);
  });
}

// A compositor that goes away ends the back end with its error.
TEST(LayerShell, DisplayThatGoesIsAnError) {
  TTestCompositor compositor(TwoOutputs, TBufferRelease::WhenReplaced);
  TWallpaperClient client(compositor, 0.0, false);
  ASSERT_TRUE(client.RunUntil(BothStanding));
  compositor.Run([&] { compositor.DisconnectClient(); });
  try {
    client.RunUntil([](TTestCompositor &) { return false; });
    ADD_FAILURE() << "the back end did not notice";
  } catch (const TBackendError &e) {
    EXPECT_NE(std::string(e.what()).find("Wayland display"), std::string::npos) << e.what();
  }
}

}  // namespace
