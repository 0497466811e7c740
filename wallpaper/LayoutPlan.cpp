// What each output does when the outputs change; see LayoutPlan.h.

#include "wallpaper/LayoutPlan.h"

#include <algorithm>
#include <vector>

namespace {

bool SamePixels(const TOutputGeometry &a, const TOutputGeometry &b) {
  return a.PixelWidth == b.PixelWidth && a.PixelHeight == b.PixelHeight;
}

bool SamePlace(const TOutputGeometry &a, const TOutputGeometry &b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

bool Fits(const TOutputGeometry &g) { return PictureSizeFits(g.PixelWidth, g.PixelHeight); }

// The outputs that fit a picture, in their order: the layout a spanned
// picture is drawn over.
std::vector<TOutputGeometry> SpannedLayout(const std::vector<TOutputGeometry> &outputs) {
  std::vector<TOutputGeometry> layout;
  std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(layout), Fits);
  return layout;
}

bool SameLayout(const std::vector<TOutputGeometry> &a, const std::vector<TOutputGeometry> &b) {
  // The four-iterator form also compares the lengths, so one output more or fewer is a change. The
  // order counts too: the same outputs listed in another order compare as different.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TOutputGeometry &x, const TOutputGeometry &y) {
                      return x.Name == y.Name && SamePlace(x, y) && SamePixels(x, y);
                    });
}

}  // namespace

std::vector<TOutputPlan> PlanOutputs(const std::vector<TPlannedOutput> &before,
                                     const std::vector<TOutputGeometry> &now, bool span) {
  // An output that was known but showed nothing is left out here, so once it fits, a spanned
  // layout counts as changed and every fitting output gets its part of a new picture.
  std::vector<TOutputGeometry> shownBefore;
  for (const TPlannedOutput &b : before)
    if (b.Shown) shownBefore.push_back(b.Geometry);
  const bool layoutChanged = span && !SameLayout(SpannedLayout(shownBefore), SpannedLayout(now));

  std::vector<TOutputPlan> plans(now.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const TOutputGeometry &g = now[i];
    TOutputPlan &plan = plans[i];
    const auto known = std::find_if(before.begin(), before.end(),
                                    [&](const TPlannedOutput &b) { return b.Geometry.Name == g.Name; });
    const bool wasKnown = known != before.end();
    if (!Fits(g)) {
      plan.Action = TOutputAction::Unfit;
      // The same unfit size twice in a row is not told again. The short circuit also keeps `known`
      // from being dereferenced when it is the end.
      plan.NewlyUnfit = !wasKnown || Fits(known->Geometry) || !SamePixels(known->Geometry, g);
      continue;
    }
    const bool shown = wasKnown && known->Shown;
    if (layoutChanged || !shown) {
      plan.Action = TOutputAction::Next;
      // With a second output plugged in while spanning, both get Next. The first, still 1920x1080,
      // has OverShown true; the new one showed nothing, so it has false.
      plan.OverShown = shown && SamePixels(known->Geometry, g);
    } else if (!SamePixels(known->Geometry, g)) {
      plan.Action = TOutputAction::Again;
    } else {
      // Pixels and `shown` are settled by now, so place alone decides.
      plan.Action = SamePlace(known->Geometry, g) ? TOutputAction::Keep : TOutputAction::Reshow;
    }
  }
  return plans;
}
