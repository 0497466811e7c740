#pragma once
// The "Свойства" dialog of the options library.

#include <QDialog>
#include <QString>
#include <cstdint>

#include "settings/Limits.h"

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;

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
