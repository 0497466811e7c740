// What follows each change: the stable picture files and the colour scheme
// written, and the user's command run with their facts, never twice at once.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pictures/PngFiles.h"
#include "synthesis/SourcesFile.h"
#include "tests/common/SystemFaults.h"
#include "wallpaper/AfterChange.h"
#include "wallpaper/Pictures.h"

namespace {

// B is listed before A on purpose, so the tests can tell order by name from order of listing. Each
// call uses up two seeds and A gets the lower: a maker started at 7 gives A 7, then 9, then 11.
std::vector<TPicture> Change(TPictureMaker &maker) {
  return maker.Next({{"B", 0, 0, 24, 16, 24, 16}, {"A", 24, 0, 20, 10, 20, 10}});
}

// Runs the loop's part until `done` holds or five seconds passed: the
// files' descriptor handled, the command's end taken.
template <typename TDone>
bool RunUntil(TAfterChange &after, TDone done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before the deadline, so a result that is already there counts even
  // when time has run out.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd ready{after.Descriptor(), POLLIN, 0};
    if (poll(&ready, 1, 10) > 0) after.Handle();
    // Called on every pass, whether or not a command has ended, since no signal tells this loop
    // about it.
    after.ChildEnded();
  }
  return true;
}

// Returns the whole line that begins with `start`, or an empty string. The newline searched for in
// front rules out matches inside a line, but also means the very first line of the text is never
// found. In "\nA=1\n" with "A=", `at` is 0 and the next newline is at 4, so 3 characters from 1
// are taken: "A=1".
std::string Line(const std::string &text, const std::string &start) {
  const size_t at = text.find("\n" + start);
  if (at == std::string::npos) return {};
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(WallpaperAfterChange, FilesAndTheCommandWithTheirFacts) {
  systemfaults::TScratchFolder scratch;
  const std::string state = scratch.Path("state"), log = scratch.Path("env.log");
  TPictureMaker maker(TSettings{}, 40, false, "");
  const std::vector<TPicture> shown = Change(maker);
  {
    // The leading bare echo puts a newline before the first variable, which Line needs. The
    // closing "end" shows that env has finished writing.
    TAfterChange after(state, "{ echo; env; echo end; } >>'" + log + "'");
    after.Changed(shown);
    ASSERT_TRUE(
        RunUntil(after, [&] { return systemfaults::ReadText(log).find("\nend") != std::string::npos; }));
  }
  const std::string env = systemfaults::ReadText(log);
  EXPECT_EQ(Line(env, "CHROMULET_PICTURE="), "CHROMULET_PICTURE=" + state + "/A.png") << "the first by name";
  EXPECT_EQ(Line(env, "CHROMULET_OUTPUT="), "CHROMULET_OUTPUT=A");
  EXPECT_EQ(Line(env, "CHROMULET_SEED="), "CHROMULET_SEED=40");
  EXPECT_EQ(Line(env, "CHROMULET_SIZE="), "CHROMULET_SIZE=20x10");
  EXPECT_EQ(Line(env, "CHROMULET_COLORS="), "CHROMULET_COLORS=" + state + "/colors.json");
  // This value spans several lines, one tab-separated record per picture, so it is searched for
  // whole; Line would return only A's record.
  EXPECT_NE(
      env.find("CHROMULET_PICTURES=A\t" + state + "/A.png\t40\t20x10\nB\t" + state + "/B.png\t41\t24x16\n"),
      std::string::npos)
      << env;
  for (const TPicture &p : shown) {
    const TPngRecipe read = ReadPngRecipe(systemfaults::ReadBytes(state + "/" + p.Output + ".png"));
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Width, p.Width);
    EXPECT_EQ(read.Recipe.Sources, FormatSources(p.Set));
  }
  const std::string colours = systemfaults::ReadText(state + "/colors.json");
  EXPECT_NE(colours.find("\"wallpaper\": \"" + state + "/A.png\""), std::string::npos) << colours;
}

// A command still running when the next change comes is not started beside
// it: once it ends it starts again, once, for the newest pictures. A failing
// command is told once for its status.
TEST(WallpaperAfterChange, CommandNeverRunsTwiceAtOnceAndFailuresAreToldOnce) {
  systemfaults::TScratchFolder scratch;
  const std::string state = scratch.Path("state"), log = scratch.Path("runs.log");
  TPictureMaker maker(TSettings{}, 7, false, "");
  testing::internal::CaptureStderr();
  {
    // The sleep keeps the first run going while further changes arrive.
    TAfterChange after(
        state, "echo start $CHROMULET_SEED >>'" + log + "'; sleep 0.3; echo end >>'" + log + "'; exit 3");
    const auto ran = [&](const std::string &line) {
      // `line` is copied because the returned lambda outlives the parameter it refers to.
      return [&, line] { return systemfaults::ReadText(log).find(line) != std::string::npos; };
    };
    after.Changed(Change(maker));
    ASSERT_TRUE(RunUntil(after, ran("start 7")));
    // Two more changes while it runs.
    after.Changed(Change(maker));
    after.Changed(Change(maker));
    ASSERT_TRUE(RunUntil(after, ran("start 11")));
    // "start 11" is already in the log, so a log ending in "end" means the second run got that
    // far. The size check keeps the subtraction from wrapping on a short log.
    ASSERT_TRUE(RunUntil(after, [&] {
      const std::string runs = systemfaults::ReadText(log);
      return runs.size() >= 6 && runs.compare(runs.size() - 4, 4, "end\n") == 0;
    }));
    // "end" is written before the shell exits, so the exit status may come slightly later; the
    // pause lets ChildEnded find it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after.ChildEnded();
  }
  // Read after the block, so anything written while `after` is destroyed is captured too.
  const std::string told = testing::internal::GetCapturedStderr();
  const std::string runs = systemfaults::ReadText(log);
  EXPECT_EQ(runs, "start 7\nend\nstart 11\nend\n") << "the second change's run gave way to the newest";
  EXPECT_EQ(told, "chromulet-wallpaper: the command after the change ended with exit status 3\n");
}

TEST(WallpaperAfterChange, UnwritableFilesAreToldAndTheCommandWaits) {
  systemfaults::TScratchFolder scratch;
  const std::string log = scratch.Path("runs.log");
  TPictureMaker maker(TSettings{}, 1, false, "");
  testing::internal::CaptureStderr();
  {
    // /dev/null is a device, not a folder, so nothing can be created below it, even by root.
    TAfterChange after("/dev/null/state", "echo ran >>'" + log + "'");
    after.Changed(Change(maker));
    pollfd ready{after.Descriptor(), POLLIN, 0};
    // The descriptor becomes ready for failed writes as well, and a single Handle call then
    // reports them.
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    after.Handle();
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("chromulet-wallpaper: cannot write /dev/null/state"), std::string::npos) << told;
  EXPECT_NE(told.find("; the command after the change waits for the next"), std::string::npos) << told;
  EXPECT_EQ(systemfaults::ReadText(log), "");
}

}  // namespace
