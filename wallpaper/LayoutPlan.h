#pragma once
// What each output does when the outputs of a display change: one output
// comes, goes, moves, or changes its size or scale, spanning or not. A pure
// function from the outputs as they were planned last to the outputs now;
// the X and the Wayland back ends both act on its answer, each in its own
// way (the X one draws onto the root window, the Wayland one attaches
// buffers to surfaces).
//
// An output whose pixels fit no picture (PictureSizeFits) shows none. Each
// output on its own: a new output, or one that showed none, gets the next
// picture; one whose pixels stay keeps its picture (shown anew where its
// place or its size in the layout changed); one whose pixels changed gets
// the same picture again at its new size, at once. Spanning: where the
// layout of the outputs that fit changed (one came or went, moved, or
// changed its size), every one of them gets its part of the next picture
// over the new layout; it may fade in over what an output shows where the
// output's pixels stayed.

#include <vector>

#include "wallpaper/Pictures.h"

// An output as it was planned last.
struct TPlannedOutput {
  TOutputGeometry Geometry;
  bool Shown = false;  // it shows a picture of this program's
};

enum class TOutputAction {
  Unfit,   // its pixels fit no picture: it shows none
  Keep,    // as it was: its picture stays, a fade going on
  Reshow,  // the same pixels at another place or size in the layout: its picture shown anew
  Again,   // other pixels: its picture again at its new size, at once
  Next,    // the next picture (its part of it, spanning)
};

struct TOutputPlan {
  TOutputAction Action = TOutputAction::Keep;
  // Next: the output shows a picture of the same pixels, which the new one
  // may fade in over. Unfit: newly so, or at another size (tell it).
  bool OverShown = false;
  bool NewlyUnfit = false;
};

// The plan of each output of `now`, in its order; outputs are matched to
// those of `before` by name.
std::vector<TOutputPlan> PlanOutputs(const std::vector<TPlannedOutput> &before,
                                     const std::vector<TOutputGeometry> &now, bool span);
