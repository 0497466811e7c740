// SetOptions called from a program without a QApplication: it refuses and
// changes nothing rather than failing inside Qt.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "options/SetOptions.h"

namespace {

// The member defaults give each test a known start, so comparing with a fresh TStored{} afterwards
// reveals a changed value in any of the seven variables.
struct TStored {
  uint8_t FrameSound = 1;
  uint8_t StartSound = 0;
  uint8_t SoftnessRange = 2;
  uint8_t MaxSources = 20;
  uint8_t MinSources = 15;
  int32_t PauseHours = 1;
  int32_t FrameSeconds = 7;
  friend bool operator==(const TStored &, const TStored &) = default;
};

bool CallSetOptions(TStored &v) {
  return SetOptions("Chromulet.hlp", 1, &v.FrameSound, &v.StartSound, &v.SoftnessRange, &v.MaxSources,
                    &v.MinSources, &v.PauseHours, &v.FrameSeconds);
}

}  // namespace

TEST(SetOptionsWithoutApplication, RefusesWhenNoApplicationExists) {
  // ASSERT ends the test here if an application exists, since a refusal would then prove nothing
  // about the missing one.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  TStored values;
  EXPECT_FALSE(CallSetOptions(values));
  EXPECT_EQ(values, TStored{});
}

// Here instance() is not null, so the refusal has to come from the application's kind, not from
// its absence.
TEST(SetOptionsWithoutApplication, RefusesUnderCoreApplicationWithoutWidgets) {
  int argc = 1;
  char name[] = "options_noapp_test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TStored values;
  EXPECT_FALSE(CallSetOptions(values));
  EXPECT_EQ(values, TStored{});
}
