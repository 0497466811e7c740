// What each output does when the outputs change, spanning or not: one table
// of layouts before and after, and the plan each output gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wallpaper/LayoutPlan.h"

namespace {

// Builds an output at y 0, so the layouts in the table differ only along x and in size. The
// logical size and the pixel size are given apart, which lets a case change the scale alone:
// 320x240 units over 640x480 pixels is the same picture at twice the density.
TOutputGeometry Out(const std::string &name, int32_t x, int32_t width, int32_t height, int32_t pixelWidth,
                    int32_t pixelHeight) {
  return {name, x, 0, width, height, pixelWidth, pixelHeight};
}
// One pixel per unit: the logical size serves as the pixel size too.
TOutputGeometry Out(const std::string &name, int32_t x, int32_t width, int32_t height) {
  return Out(name, x, width, height, width, height);
}

// A plan in a word: the action, "+over" where a next picture comes over one
// of the same pixels, "+told" where an unfit output is newly so.
std::string Word(const TOutputPlan &plan) {
  // Indexed by the numeric value of Action, so the names must stand in the order of its
  // enumerators; a new action needs its name at the same place, or the lookup gives a wrong word
  // or reads past the array.
  static const char *const Names[] = {"unfit", "keep", "reshow", "again", "next"};
  std::string word = Names[static_cast<int>(plan.Action)];
  // The suffixes have a fixed order, "+over" before "+told", and the expected words are compared
  // as whole strings.
  if (plan.OverShown) word += "+over";
  if (plan.NewlyUnfit) word += "+told";
  return word;
}

TEST(LayoutPlan, EachOutputGetsWhatItsChangeAsksFor) {
  // B starts at x 800, where A ends, so the two lie side by side without a gap.
  const TOutputGeometry a = Out("A", 0, 800, 600), b = Out("B", 800, 640, 480);
  // Both keep the name B, so they stand for B changed, not for another output. 20000x100 is only 2
  // million pixels: its width is what makes it unfit.
  const TOutputGeometry huge = Out("B", 800, 20000, 100), none = Out("B", 800, 0, 0);
  const struct {
    const char *Case;
    // The flag says whether the output showed a picture; with false, an unchanged B gets "next"
    // instead of "keep".
    std::vector<TPlannedOutput> Before;
    std::vector<TOutputGeometry> Now;
    bool Span;
    // One word per output of Now, in its order: when A goes, only B's "keep" is left.
    std::vector<std::string> Plans;
  } cases[] = {
      {"the first outputs", {}, {a, b}, false, {"next", "next"}},
      {"nothing changed", {{a, true}, {b, true}}, {a, b}, false, {"keep", "keep"}},
      {"one comes", {{a, true}}, {a, b}, false, {"keep", "next"}},
      {"one goes", {{a, true}, {b, true}}, {b}, false, {"keep"}},
      {"one moves", {{a, true}, {b, true}}, {a, Out("B", 900, 640, 480)}, false, {"keep", "reshow"}},
      {"one's scale changes, its pixels stay",
       {{a, true}, {b, true}},
       {a, Out("B", 800, 320, 240, 640, 480)},
       false,
       {"keep", "reshow"}},
      {"one's pixels change",
       {{a, true}, {b, true}},
       {a, Out("B", 800, 1024, 768)},
       false,
       {"keep", "again"}},
      {"one that showed nothing", {{a, true}, {b, false}}, {a, b}, false, {"keep", "next"}},
      {"one grows beyond every picture", {{a, true}, {b, true}}, {a, huge}, false, {"keep", "unfit+told"}},
      {"one of no size", {{a, true}}, {a, none}, false, {"keep", "unfit+told"}},
      {"unfit as before: told once", {{a, true}, {huge, false}}, {a, huge}, false, {"keep", "unfit"}},
      {"unfit at another size: told again",
       {{a, true}, {huge, false}},
       {a, Out("B", 800, 30000, 100)},
       false,
       {"keep", "unfit+told"}},
      {"unfit, then fits", {{a, true}, {huge, false}}, {a, b}, false, {"keep", "next"}},
      {"spanning: the first layout", {}, {a, b}, true, {"next", "next"}},
      {"spanning: nothing changed", {{a, true}, {b, true}}, {a, b}, true, {"keep", "keep"}},
      {"spanning: one comes, the other's next comes over its picture",
       {{a, true}},
       {a, b},
       true,
       {"next+over", "next"}},
      {"spanning: one goes", {{a, true}, {b, true}}, {a}, true, {"next+over"}},
      {"spanning: one moves",
       {{a, true}, {b, true}},
       {a, Out("B", 900, 640, 480)},
       true,
       {"next+over", "next+over"}},
      {"spanning: one's pixels change",
       {{a, true}, {b, true}},
       {a, Out("B", 800, 1024, 768)},
       true,
       {"next+over", "next"}},
      {"spanning: an unfit one does not change the layout",
       {{a, true}},
       {a, huge},
       true,
       {"keep", "unfit+told"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Case);
    const std::vector<TOutputPlan> plans = PlanOutputs(c.Before, c.Now, c.Span);
    std::vector<std::string> words;
    for (const TOutputPlan &plan : plans) words.push_back(Word(plan));
    // Comparing whole vectors also catches a missing or surplus plan.
    EXPECT_EQ(words, c.Plans);
  }
}

}  // namespace
