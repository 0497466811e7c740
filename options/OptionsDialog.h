#pragma once
// The "Свойства" dialog of the options library.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <limits>

#include "Intervals.h"

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

// Limits the dialog keeps: at most 50 sources a frame (counts are drawn from
// MinSources to MaxSources - 1), and intervals whose milliseconds fit the
// frame clock's 32 bits (596 hours, 2147483 seconds).
constexpr int MaxMinSources = 50;
constexpr int MaxSourceBound = 51;
constexpr int MaxSoftnessRange = 255;
constexpr int MaxPauseHours = std::numeric_limits<int32_t>::max() / MillisecondsPerHour;
constexpr int MaxFrameSeconds = std::numeric_limits<int32_t>::max() / MillisecondsPerSecond;
static_assert(int64_t{MaxPauseHours} * MillisecondsPerHour <= std::numeric_limits<int32_t>::max());
static_assert(int64_t{MaxFrameSeconds} * MillisecondsPerSecond <= std::numeric_limits<int32_t>::max());
static_assert(MaxMinSources + 1 == MaxSourceBound, "the bound lies one above the largest minimum");

struct TOptionValues {
  uint8_t FrameSound = 0;
  uint8_t StartSound = 0;
  uint8_t SoftnessRange = 0;
  uint8_t MaxSources = 0;
  uint8_t MinSources = 0;
  int32_t PauseHours = 0;
  int32_t FrameSeconds = 0;
};

// Brings received values into the limits above; a sound flag other than 1 is off.
TOptionValues ClampOptionValues(const TOptionValues &values);

class TOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // An empty helpPath disables the help button.
  TOptionsDialog(const QString &helpPath, bool soundAvailable, const TOptionValues &values,
                 QWidget *parent = nullptr);

  // The values the dialog holds.
  TOptionValues Values() const;

 private slots:
  void MinSourcesChanged(int value);
  void MaxSourcesChanged(int value);
  void HelpRequested();

 private:
  QSpinBox *AddSpinBox(const char *name, int maximum, int value);

  QString HelpPath;
  QSpinBox *MinSources = nullptr;
  QSpinBox *MaxSources = nullptr;
  QSpinBox *SoftnessRange = nullptr;
  QSpinBox *FrameSeconds = nullptr;
  QSpinBox *PauseHours = nullptr;
  QCheckBox *StartSound = nullptr;
  QCheckBox *FrameSound = nullptr;
  QDialogButtonBox *Buttons = nullptr;
};
