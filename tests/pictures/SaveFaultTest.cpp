// Saving a picture where the save cannot succeed: the save reports the
// system's error, and a file already under that name survives byte for byte,
// with nothing left beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "pictures/FrameBitmap.h"
#include "tests/common/SystemFaults.h"
#include "tests/common/TestFiles.h"

namespace faults {

using namespace systemfaults;

namespace {

constexpr char PictureName[] = "picture.bmp";
constexpr int PictureWidth = 200;   // 24 bits per pixel: about 120 KB on disk,
constexpr int PictureHeight = 200;  // more than the small disk below holds
constexpr uint64_t SmallDiskBytes = 64 * 1024;

TFrameBitmap SomePicture() {
  TFrameBitmap bitmap;
  bitmap.SetWidth(PictureWidth);
  bitmap.SetHeight(PictureHeight);
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x) bitmap.SetPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
  return bitmap;
}

// The picture already under the name: a small valid bitmap of its own.
TBytes OldPicture() { return testfiles::BuildWholeBmp({.Width = 3, .Height = 2, .PatternedRows = true}); }

struct TSaveFault {
  const char *Name;
  // In the child, as root: where the picture folder lives (the scratch
  // folder itself or a subfolder made here).
  std::function<std::string(const std::string &scratch)> Place;
  bool OldFile;  // a picture is there under the name before the save
  // In the child, after the old picture is in place: the fault itself.
  std::function<void(const std::string &folder)> Fault;
  int ExpectedError;
};

std::string SameFolder(const std::string &scratch) { return scratch; }

std::string SmallDisk(const std::string &scratch) {
  EnterPrivateMountNamespace();
  MountTmpfs(scratch, SmallDiskBytes);
  return scratch;
}

std::string Subfolder(const std::string &scratch) {
  const std::string folder = scratch + "/pictures";
  if (mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + folder);
  return folder;
}

void NoFault(const std::string &) {}

void ReadOnlyMount(const std::string &folder) {
  EnterPrivateMountNamespace();
  MakeReadOnly(folder);
}

void UnprivilegedUser(const std::string &) { BecomeNobody(); }

void FolderRemoved(const std::string &folder) {
  if (rmdir(folder.c_str()) != 0) throw std::runtime_error("rmdir " + folder);
}

std::string Describe(bool thrown, int error, bool systemText, const std::string &old,
                     const std::string &entries) {
  return std::string("thrown=") + (thrown ? "yes" : "no") + " error=" + ErrorName(error) +
         " system-text=" + (systemText ? "yes" : "no") + " old=" + old + " entries=[" + entries + "]";
}

// What a folder holding only the old picture looks like in a snapshot.
std::string OnlyTheOldPicture() {
  const TScratchFolder reference;
  WriteBytes(reference.Path(PictureName), OldPicture());
  return Snapshot(reference.Path());
}

// Test failures name the case.
void PrintTo(const TSaveFault &c, std::ostream *out) { *out << c.Name; }

class SaveFaultTest : public ::testing::TestWithParam<TSaveFault> {};

TEST_P(SaveFaultTest, ReportsTheSystemErrorAndKeepsTheOldFile) {
  const TSaveFault &fault = GetParam();
  const TScratchFolder scratch;
  const TFrameBitmap picture = SomePicture();

  const TChildOutcome outcome = RunInChild([&] {
    const std::string folder = fault.Place(scratch.Path());
    const std::string target = folder + "/" + PictureName;
    const TBytes old = OldPicture();
    if (fault.OldFile) WriteBytes(target, old);
    fault.Fault(folder);

    bool thrown = false;
    int error = 0;
    bool systemText = false;
    try {
      picture.SaveToFile(target);
    } catch (const TBitmapError &e) {
      thrown = true;
      error = e.ErrorCode();
      systemText = std::string(e.what()).find(std::strerror(error)) != std::string::npos;
    }
    std::string oldState = "none";
    if (fault.OldFile)
      oldState = access(target.c_str(), F_OK) != 0 ? "missing"
                 : ReadBytes(target) == old        ? "intact"
                                                   : "changed";
    const std::string entries = access(folder.c_str(), F_OK) == 0 ? Snapshot(folder) : "folder gone";
    return Describe(thrown, error, systemText, oldState, entries);
  });

  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  const std::string entries = fault.OldFile                   ? OnlyTheOldPicture()
                              : fault.ExpectedError == ENOENT ? "folder gone"
                                                              : "";
  EXPECT_EQ(outcome.Report,
            Describe(true, fault.ExpectedError, true, fault.OldFile ? "intact" : "none", entries));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(TSaveFault{"ReadOnlyFolder", SameFolder, true, ReadOnlyMount, EROFS},
                      TSaveFault{"FolderOfAnotherUser", SameFolder, true, UnprivilegedUser, EACCES},
                      TSaveFault{"FullDisk", SmallDisk, true, NoFault, ENOSPC},
                      TSaveFault{"FolderThatVanished", Subfolder, false, FolderRemoved, ENOENT}),
    [](const ::testing::TestParamInfo<TSaveFault> &p) { return std::string(p.param.Name); });

// A folder under the picture's name is not replaced by the picture.
TEST(SaveOntoFolderTest, FailsAndLeavesTheFolderAsItWas) {
  const TScratchFolder scratch;
  const std::string target = scratch.Path(PictureName);
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  WriteText(target + "/inside.txt", "kept");
  const std::string before = Snapshot(scratch.Path());

  try {
    SomePicture().SaveToFile(target);
    FAIL() << "saving over a folder succeeded";
  } catch (const TBitmapError &e) {
    EXPECT_EQ(ErrorName(e.ErrorCode()), ErrorName(EISDIR)) << e.what();
  }
  EXPECT_EQ(Snapshot(scratch.Path()), before);
}

// The control for the cases above: the same picture replaces the old one
// where the folder lets it, whole, and nothing is left beside it.
TEST(SaveWithoutFaultTest, ReplacesTheOldFileWholeAndLeavesNothingBeside) {
  const TScratchFolder scratch;
  const TFrameBitmap picture = SomePicture();
  const std::string target = scratch.Path(PictureName);
  WriteBytes(target, OldPicture());
  picture.SaveToFile(target);
  TFrameBitmap back;
  back.LoadFromFile(target);
  ASSERT_EQ(back.Width(), PictureWidth);
  ASSERT_EQ(back.Height(), PictureHeight);
  for (int y = 0; y < PictureHeight; y += 37)
    for (int x = 0; x < PictureWidth; x += 13) EXPECT_EQ(back.Pixel(x, y), picture.Pixel(x, y));
  const std::string entries = Snapshot(scratch.Path());
  EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 1) << "more than the picture in the folder:\n"
                                                                 << entries;
}

}  // namespace
}  // namespace faults
