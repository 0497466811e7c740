// Loading and saving through the file system, failures included.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/FrameBitmap.h"
#include "tests/common/SystemFaults.h"

namespace {

namespace fs = std::filesystem;
using namespace systemfaults;

// Room for the 10 by 10 picture of the full-disk test, but not for the 200 by 200 one.
constexpr uint64_t SmallDiskBytes = 64 * 1024;

// Tests share nothing but these helpers; each gets a scratch folder of its own. Entries() takes
// the folder as an argument because some tests look into a subfolder or a mounted disk.
class BitmapFiles : public testing::Test {
 protected:
  std::string Path(const std::string &name) const { return (Folder / name).string(); }

  // Names in a folder, to see that no temporary file stayed behind.
  static std::vector<std::string> Entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TScratchFolder Scratch;
  // Members are initialised in the order they are declared, so Scratch has to stay above Folder,
  // which takes its path from it.
  fs::path Folder{Scratch.Path()};
};

// Mixes the position into the colour so that neighbouring pixels differ and a shifted or mirrored
// picture is noticed. Pixel (1, 2), for instance, is the colour with 1 * 7 + 2 = 9 XORed in, and
// pixel (0, 0) is the colour itself.
TFrameBitmap Picture(int w, int h, QRgb colour) {
  TFrameBitmap b;
  b.SetWidth(w);
  b.SetHeight(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, colour ^ static_cast<QRgb>(x * 7 + y));
  return b;
}

TEST_F(BitmapFiles, SavedFileLoadsBackAndReplacesAnOldOne) {
  const std::string target = Path("picture.bmp");
  {
    // The inner block closes the stream, so the old text is on file before the save replaces it.
    std::ofstream old(target);
    old << "an older file of another kind";
  }
  const TFrameBitmap b = Picture(5, 3, qRgb(10, 200, 30));
  b.SaveToFile(target);
  EXPECT_EQ(ReadBytes(target), b.SaveToBytes());
  EXPECT_EQ(Entries(Folder), std::vector<std::string>{"picture.bmp"});
  // New files get the usual permissions, not a temporary file's.
  EXPECT_NE(fs::status(target).permissions() & fs::perms::others_read, fs::perms::none);

  TFrameBitmap loaded;
  loaded.LoadFromFile(target);
  ASSERT_EQ(loaded.Width(), 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.Pixel(x, y), b.Pixel(x, y));

  // A name without a folder part is saved in the current folder.
  const fs::path here = fs::current_path();
  fs::current_path(Folder);
  b.SaveToFile("plain.bmp");
  // The current folder is shared by the whole process, so it is put back before the result is
  // looked at.
  fs::current_path(here);
  EXPECT_EQ(ReadBytes(Path("plain.bmp")), b.SaveToBytes());
}

TEST_F(BitmapFiles, LoadingWhatIsNotARegularFileFailsAtOnce) {
  const std::string fifo = Path("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct TCase {
    std::string Path;
    std::string Text;
    // The system error behind the failure, or 0 where there is none: a pipe is turned down for its
    // kind, and the file layer then reports NotRegularFileError instead.
    int Code;
  };
  const TCase cases[] = {
      {Path("missing.bmp"), std::strerror(ENOENT), ENOENT},
      {Folder.string(), std::strerror(EISDIR), EISDIR},
      {fifo, "is not a regular file", 0},
  };
  for (const TCase &c : cases) {
    // The bitmap already holds a picture, because a failed load must leave it as it was. Size and
    // first pixel are compared after the catch.
    TFrameBitmap b = Picture(2, 2, qRgb(1, 2, 3));
    try {
      b.LoadFromFile(c.Path);
      ADD_FAILURE() << c.Path << " loaded";
    } catch (const TBitmapError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
      EXPECT_EQ(e.ErrorCode(), c.Code);
      // The file layer's error is kept whole for the window's wording.
      EXPECT_EQ(e.Kind(), TBitmapErrorKind::File);
      // An assertion, not an expectation: the lines below dereference the optional, which must not
      // happen when it is empty.
      ASSERT_TRUE(e.FileFailure().has_value()) << e.what();
      EXPECT_EQ(e.FileFailure()->Operation(), TFileOperation::Open);
      EXPECT_EQ(e.FileFailure()->Path(), c.Path);
      EXPECT_EQ(e.FileFailure()->Error(), c.Code == 0 ? NotRegularFileError : c.Code);
    }
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), Picture(2, 2, qRgb(1, 2, 3)).Pixel(0, 0));
  }
}

// A file that is there but holds no picture: the fault of the content, named
// with the file.
TEST_F(BitmapFiles, ContentFaultsNameTheFile) {
  const std::string path = Path("text.bmp");
  {
    std::ofstream(path) << "not a bitmap";
  }
  try {
    TFrameBitmap().LoadFromFile(path);
    ADD_FAILURE() << "loaded";
  } catch (const TBitmapError &e) {
    // The message does not name the file, so a caller who wants to tell the user which one it was
    // has to take it from Path(). Since reading itself succeeded, there is no file failure and the
    // error code is 0.
    EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    EXPECT_EQ(e.Kind(), TBitmapErrorKind::NotValid);
    EXPECT_EQ(e.Path(), path);
    EXPECT_FALSE(e.FileFailure().has_value());
    EXPECT_EQ(e.ErrorCode(), 0);
  }
}

TEST_F(BitmapFiles, FailedSavesLeaveTheOldFileAndNoLeftovers) {
  // A regular file standing where a folder is needed, for the first case.
  const std::string blocker = Path("file");
  {
    std::ofstream(blocker) << "x";
  }
  fs::create_directory(Path("folder.bmp"));
  // Neither a device nor a pipe is replaced; the device is reached through a
  // link, so that a save replacing entries would only hit the link.
  fs::create_symlink("/dev/full", Folder / "full.bmp");
  const std::string fifo = Path("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct TCase {
    std::string Target;
    int Code;
    TFileOperation Operation;
  };
  const TCase cases[] = {
      {Path("file/picture.bmp"), ENOTDIR, TFileOperation::Create},    // a path through a regular file
      {Path("missing/picture.bmp"), ENOENT, TFileOperation::Create},  // a folder that does not exist
      {Path("folder.bmp"), EISDIR, TFileOperation::Create},           // a folder in the way
      {Path("full.bmp"), ENOSPC, TFileOperation::Write},  // written in place, and the device refuses
      {fifo, ENXIO, TFileOperation::Create},              // no reader: refused at once, not waited on
  };
  const TFrameBitmap b = Picture(3, 3, qRgb(9, 9, 9));
  // Saves that cannot start fail as Create; the full device is opened and then refuses the bytes,
  // so that case alone fails as Write. The system's own wording must also appear in the message.
  for (const TCase &c : cases) {
    try {
      b.SaveToFile(c.Target);
      ADD_FAILURE() << c.Target << " saved";
    } catch (const TBitmapError &e) {
      EXPECT_EQ(e.ErrorCode(), c.Code) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(c.Code)), std::string::npos) << e.what();
      ASSERT_TRUE(e.FileFailure().has_value()) << e.what();
      EXPECT_EQ(e.FileFailure()->Path(), c.Target);
      EXPECT_EQ(e.FileFailure()->Error(), c.Code);
      EXPECT_EQ(e.FileFailure()->Operation(), c.Operation) << e.what();
      EXPECT_EQ(e.Path(), c.Target);
    }
  }
  EXPECT_EQ(Entries(Folder), (std::vector<std::string>{"file", "folder.bmp", "full.bmp", "pipe.bmp"}));
  // The listing above does not look inside the folder, where a temporary file could have been left
  // as well.
  EXPECT_TRUE(fs::is_empty(Path("folder.bmp")));
  // The device itself is checked besides the link: a save that followed the link and then replaced
  // its target would have put a plain file there.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("full.bmp"))));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

TEST_F(BitmapFiles, SavingOverALinkWritesThePictureItPointsTo) {
  fs::create_directory(Folder / "pictures");
  const std::string real = Path("pictures/real.bmp");
  {
    std::ofstream(real) << "an older picture";
  }
  // Mode 0640, unlike the world-readable mode a new picture gets, so keeping the old permissions
  // can be told from setting fresh ones.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Both targets are relative, so they count from the folder the link lies in, not from the
  // current folder. The second one does not exist yet, and saving through its link has to create
  // it.
  fs::create_symlink("pictures/real.bmp", Folder / "link.bmp");
  fs::create_symlink("pictures/new.bmp", Folder / "dangling.bmp");

  const TFrameBitmap b = Picture(4, 3, qRgb(30, 60, 90));
  b.SaveToFile(Path("link.bmp"));
  b.SaveToFile(Path("dangling.bmp"));

  for (const char *link : {"link.bmp", "dangling.bmp"}) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder / link))) << link;
    EXPECT_EQ(ReadBytes(Path(link)), b.SaveToBytes()) << link;
  }
  // The replaced picture keeps its permissions.
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(Folder / "pictures"), (std::vector<std::string>{"new.bmp", "real.bmp"}));
}

TEST_F(BitmapFiles, UnwritableFolderRefusesTheSave) {
  // Root ignores permission bits, so the save runs as an unprivileged user.
  const fs::path locked = Folder / "locked";
  fs::create_directory(locked);
  const std::string target = (locked / "picture.bmp").string();
  const TFrameBitmap old = Picture(2, 2, qRgb(1, 1, 1));
  // The old picture has to be saved before the folder is closed to others below.
  old.SaveToFile(target);
  const std::vector<uint8_t> oldBytes = ReadBytes(target);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // Anyone may write the file itself, so a refusal can only come from the folder, where nobody but
  // the owner may add or replace entries.
  fs::permissions(target, fs::perms::all);

  // The change of user happens in a child, so that the test process keeps its rights. The child
  // hands back its result as text for the parent to compare.
  const TChildOutcome outcome = RunInChild([&]() -> std::string {
    BecomeNobody();
    try {
      Picture(4, 4, qRgb(200, 0, 0)).SaveToFile(target);
      return "saved";
    } catch (const TBitmapError &e) {
      return "refused with " + ErrorName(e.ErrorCode());
    }
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "refused with EACCES");
  EXPECT_EQ(ReadBytes(target), oldBytes);
  EXPECT_EQ(Entries(locked), std::vector<std::string>{"picture.bmp"});
}

TEST_F(BitmapFiles, FullDiskLeavesTheOldFileWhole) {
  // A small file system of its own, in a private mount namespace.
  const std::string mountPoint = Path("small");
  fs::create_directory(mountPoint);
  const TChildOutcome outcome = RunInChild([&]() -> std::string {
    // The namespace has to come before the mount, which would otherwise be visible outside the
    // child. For the same reason the parent cannot see the small disk, and all looking at files
    // happens in here.
    EnterPrivateMountNamespace();
    MountTmpfs(mountPoint, SmallDiskBytes);
    const std::string target = mountPoint + "/picture.bmp";
    const TFrameBitmap old = Picture(10, 10, qRgb(1, 2, 3));
    old.SaveToFile(target);
    const std::vector<uint8_t> oldBytes = ReadBytes(target);
    std::string report;
    try {
      Picture(200, 200, qRgb(7, 8, 9)).SaveToFile(target);  // 120 000 bytes
      report = "saved";
    } catch (const TBitmapError &e) {
      report = "refused with " + ErrorName(e.ErrorCode());
    }
    if (ReadBytes(target) != oldBytes) report += ", the old file changed";
    // Any leftover would add its name to the report, so the expected text with picture.bmp alone
    // also proves that no partial file stayed behind.
    for (const std::string &name : Entries(mountPoint)) report += ", " + name;
    return report;
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "refused with ENOSPC, picture.bmp");
}

}  // namespace
