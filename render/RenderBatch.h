#pragma once
// Making the pictures of a run: one picture per worker thread at a time, each
// written through a staged file so that only complete pictures ever appear.
//
// The main thread takes SIGINT, SIGTERM and SIGHUP from a signal watch made
// before the workers start (so that they are blocked in every thread), and
// then stops the workers between rows. The staged files of unfinished
// pictures are dropped by their destructors before the program ends.

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/SignalWatch.h"
#include "pictures/PictureFiles.h"
#include "render/OutputPattern.h"
#include "render/RenderOptions.h"
#include "settings/Settings.h"
#include "synthesis/LightSources.h"

struct TBatchPlan {
  TPictureFormat Format = TPictureFormat::Bmp;
  TOutputPattern Out;
  std::optional<TOutputPattern> Dump;
  uint32_t First = 1;
  uint32_t Count = 1;
  TSize Size;
  bool ShowProgress = false;

  // Either one fixed set for every picture, or sets drawn over Window with
  // Settings, picture i with seed BaseSeed + i - 1.
  std::optional<TLightSourceSet> FixedSet;
  TSettings Settings;
  TSize Window;
  uint64_t BaseSeed = 0;
};

struct TBatchResult {
  std::vector<uint32_t> Written;  // picture numbers, ascending
  std::string Error;              // the first failure, empty when there was none
  int Signal = 0;                 // the signal that stopped the run, 0 when none did
};

// The signals that stop a run, for the TSignalWatch that RunBatch is given.
inline const std::vector<int> BatchStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The seed of picture `number` of a batch drawn from `baseSeed`.
uint64_t PictureSeed(uint64_t baseSeed, uint32_t number);

// Makes the pictures; a signal from `stopSignals` (a watch of
// BatchStopSignals) stops the run.
TBatchResult RunBatch(const TBatchPlan &plan, TSignalWatch &stopSignals);
