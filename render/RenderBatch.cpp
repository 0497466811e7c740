// The batch runner: worker threads, the main thread's signal watch and the
// progress line.

#include "render/RenderBatch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

#include "files/Files.h"
#include "pictures/PngFiles.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourcesFile.h"

namespace {

constexpr auto ProgressDelay = std::chrono::seconds(1);
constexpr auto ProgressTick = std::chrono::milliseconds(250);
constexpr int SecondsPerMinute = 60;
constexpr size_t SinkBufferBytes = size_t{1} << 20;

using TClock = std::chrono::steady_clock;

// Thrown by a sink when the run is being stopped.
struct TStopped {};

class TBatchRun {
 public:
  TBatchRun(const TBatchPlan &plan, TSignalWatch &stopSignals)
      : Plan(plan), StopSignals(stopSignals), TotalRows(uint64_t{plan.Count} * uint64_t(plan.Size.Height)) {}

  TBatchResult Run();

 private:
  class TFileSink;

  void Work(unsigned rendererWorkers);
  void MakePicture(uint32_t number, std::vector<uint32_t> &pixels, unsigned rendererWorkers);
  TLightSourceSet PictureSet(uint32_t number, TRecipe &recipe) const;
  void StageDump(uint32_t number, const std::string &sources, std::optional<TOutputFile> &dump) const;
  void WritePicture(uint32_t number, const std::vector<uint32_t> &pixels, const TRecipe &recipe);
  void Fail(const std::string &error);
  void ShowProgress(TClock::time_point start, bool final);

  const TBatchPlan &Plan;
  TSignalWatch &StopSignals;  // the worker that finishes last wakes the main thread's wait on it
  uint64_t TotalRows;
  // Index of the next picture to hand out, counted from 0 and not from Plan.First.
  std::atomic<uint32_t> Next{0};
  std::atomic<bool> Stop{false};
  std::atomic<unsigned> Running{0};
  std::atomic<uint64_t> RowsDone{0};
  std::atomic<uint32_t> PicturesDone{0};
  std::mutex Lock;  // guards Result
  TBatchResult Result;
  // Length of the last progress line without its padding. Only the thread in Run touches it, so it
  // needs no lock.
  size_t ProgressWidth = 0;
};

// The picture's staged file; every row counts towards the progress, and a
// stop request ends the encoding between rows.
class TBatchRun::TFileSink : public TPictureSink {
 public:
  TFileSink(TBatchRun &run, TOutputFile &file) : Run(run), File(file) {}
  void Write(std::string_view bytes) override {
    Pending.append(bytes);
    if (Pending.size() >= SinkBufferBytes) Flush();
  }
  void RowDone() override {
    // Relaxed order is enough, because no other data is read on the strength of this count.
    Run.RowsDone.fetch_add(1, std::memory_order_relaxed);
    if (Run.Stop.load(std::memory_order_relaxed)) throw TStopped{};
  }
  // Has to be called once more after the encoder returns: Write leaves up to a buffer's worth in
  // Pending, and no destructor writes it out.
  void Flush() {
    File.Write(Pending);
    Pending.clear();
  }

 private:
  TBatchRun &Run;
  TOutputFile &File;
  std::string Pending;  // the encoders' small pieces, gathered into fewer writes
};

std::string FileText(const TFileError &e) { return FileErrorText(e.Error()); }

// Keeps only the first error. Other workers may fail while the run winds down, and their messages
// are dropped.
void TBatchRun::Fail(const std::string &error) {
  std::lock_guard<std::mutex> guard(Lock);
  if (Result.Error.empty()) Result.Error = error;
  Stop = true;
}

// The set of picture `number`: the fixed one, or one drawn from the
// picture's seed, which then goes into the recipe.
TLightSourceSet TBatchRun::PictureSet(uint32_t number, TRecipe &recipe) const {
  TLightSourceSet set;
  if (Plan.FixedSet) {
    set = *Plan.FixedSet;
  } else {
    const uint64_t seed = PictureSeed(Plan.BaseSeed, number);
    TRandom random(seed);
    GenerateSources(Plan.Settings, Plan.Window.Width, Plan.Window.Height, random, set);
    recipe.Seed = seed;
  }
  return set;
}

// The staged sources file of picture `number`, where the run dumps them:
// made and written now, put in place once the picture is.
void TBatchRun::StageDump(uint32_t number, const std::string &sources,
                          std::optional<TOutputFile> &dump) const {
  if (!Plan.Dump) return;
  const std::string dumpName = Plan.Dump->Expand(number);
  try {
    dump.emplace(dumpName);
    dump->Write(sources);
  } catch (const TFileError &e) {
    throw TUsageError(dumpName + ": " +
                      (e.Operation() == TFileOperation::Create ? "cannot create" : "cannot write") +
                      " the sources file: " + FileText(e));
  }
}

// Encodes the rendered pixels into picture `number`'s staged file and puts
// it in place, unless the run is being stopped.
void TBatchRun::WritePicture(uint32_t number, const std::vector<uint32_t> &pixels, const TRecipe &recipe) {
  const std::string name = Plan.Out.Expand(number);
  try {
    TOutputFile picture(name);
    TFileSink sink(*this, picture);
    if (Plan.Format == TPictureFormat::Png)
      WritePng(pixels.data(), Plan.Size.Width, Plan.Size.Height, recipe, sink);
    else
      WriteBmp(pixels.data(), Plan.Size.Width, Plan.Size.Height, sink);
    sink.Flush();
    if (Stop) throw TStopped{};
    picture.Commit();
  } catch (const TFileError &e) {
    throw TUsageError(name + ": cannot write the picture: " + FileText(e));
  }
}

// Picture `number`: its set, its sources file staged, the picture rendered
// and written, counted, and then its sources file put in place.
void TBatchRun::MakePicture(uint32_t number, std::vector<uint32_t> &pixels, unsigned rendererWorkers) {
  TRecipe recipe;
  const TLightSourceSet set = PictureSet(number, recipe);
  recipe.Sources = FormatSources(set);

  std::optional<TOutputFile> dump;
  StageDump(number, recipe.Sources, dump);

  RenderFramePixels(set, Plan.Size.Width, Plan.Size.Height, pixels.data(), rendererWorkers);
  if (Stop) throw TStopped{};

  WritePicture(number, pixels, recipe);
  {
    std::lock_guard<std::mutex> guard(Lock);
    Result.Written.push_back(number);
  }
  if (dump) {
    try {
      dump->Commit();
    } catch (const TFileError &e) {
      throw TUsageError(dump->Destination() + ": cannot write the sources file: " + FileText(e));
    }
  }
}

void TBatchRun::Work(unsigned rendererWorkers) {
  try {
    // One buffer per worker, reused for all its pictures. It is allocated inside the try so that
    // running out of memory ends in Fail and not in std::terminate.
    std::vector<uint32_t> pixels(static_cast<size_t>(Plan.Size.Width) *
                                 static_cast<size_t>(Plan.Size.Height));
    while (!Stop) {
      // Each index goes to exactly one worker. With Count 3, the indices 0 to 2 are rendered and a
      // worker that draws 3 or more leaves.
      const uint32_t index = Next.fetch_add(1);
      if (index >= Plan.Count) break;
      MakePicture(Plan.First + index, pixels, rendererWorkers);
      PicturesDone.fetch_add(1);
    }
  } catch (const TStopped &) {
  } catch (const std::bad_alloc &) {
    Fail("not enough memory for a picture of " + std::to_string(Plan.Size.Width) + "x" +
         std::to_string(Plan.Size.Height));
  } catch (const std::exception &e) {
    Fail(e.what());
  }
  // fetch_sub gives the value before the subtraction, so 1 means this was the last worker. The
  // count drops before the wake, so Run finds it at zero when it looks again.
  if (Running.fetch_sub(1) == 1) StopSignals.Wake();
}

// Rounds to whole seconds and has no hours: 75.6 gives "1:16", 3725 gives "62:05".
std::string Clock(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  const long long minutes = whole / SecondsPerMinute, rest = whole % SecondsPerMinute;
  return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

void TBatchRun::ShowProgress(TClock::time_point start, bool final) {
  const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
  const uint64_t rows = std::min(RowsDone.load(), TotalRows);
  std::string line = std::to_string(PicturesDone.load()) + " of " + std::to_string(Plan.Count) +
                     (Plan.Count == 1 ? " picture, " : " pictures, ") +
                     std::to_string(rows * 100 / std::max<uint64_t>(TotalRows, 1)) + "%, " + Clock(elapsed) +
                     " elapsed";
  // Assumes the remaining rows take as long as those done: 250 of 1000 rows in 10 seconds leaves
  // about 30. Without a finished row there is nothing to divide by.
  if (!final && rows > 0)
    line += ", about " + Clock(elapsed * static_cast<double>(TotalRows - rows) / static_cast<double>(rows)) +
            " left";
  const size_t width = line.size();
  // Spaces cover what a longer line before this one left on the terminal.
  if (line.size() < ProgressWidth) line.append(ProgressWidth - line.size(), ' ');
  ProgressWidth = width;
  std::cerr << "\r" << line << (final ? "\n" : "") << std::flush;
}

TBatchResult TBatchRun::Run() {
  const bool batch = Plan.Count > 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = batch ? std::min<unsigned>(cores, Plan.Count) : 1;
  // One picture per core in a batch, each rendered by its own thread alone.
  const unsigned rendererWorkers = batch ? 1 : 0;

  const TClock::time_point start = TClock::now();
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    // Counted before the thread exists: a quick worker could otherwise subtract first and wrap the
    // unsigned count.
    ++Running;
    try {
      threads.emplace_back([this, rendererWorkers] { Work(rendererWorkers); });
    } catch (const std::system_error &) {
      // The threads already started share the pictures among themselves.
      --Running;
      break;
    }
  }
  if (threads.empty()) {
    Result.Error = "cannot start a worker thread";
    return Result;
  }

  bool shown = false;
  // A signal does not leave this loop; it goes on until every worker has ended, so that unfinished
  // files are dropped in order.
  while (Running > 0) {
    const int signal = StopSignals.Wait(ProgressTick);
    if (signal != 0) {
      {
        std::lock_guard<std::mutex> guard(Lock);
        if (Result.Signal == 0) Result.Signal = signal;
      }
      Stop = true;
    }
    if (Plan.ShowProgress && Running > 0 && !Stop && TClock::now() - start >= ProgressDelay) {
      ShowProgress(start, false);
      shown = true;
    }
  }
  // Joining comes before Result is read without the lock below, and before the thread objects are
  // destroyed.
  for (std::thread &thread : threads) thread.join();
  if (shown) ShowProgress(start, true);
  // Workers finish in any order, and callers are promised ascending numbers.
  std::sort(Result.Written.begin(), Result.Written.end());
  return Result;
}

}  // namespace

// Unsigned arithmetic wraps modulo 2^64: base 5 gives 5 for picture 1 and 4 for picture 0, while
// base 0 gives 2^64-1 for picture 0.
uint64_t PictureSeed(uint64_t baseSeed, uint32_t number) { return baseSeed + uint64_t{number} - 1; }

TBatchResult RunBatch(const TBatchPlan &plan, TSignalWatch &stopSignals) {
  return TBatchRun(plan, stopSignals).Run();
}
