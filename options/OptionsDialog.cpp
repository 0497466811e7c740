/*
 * Lets the user edit the source counts, softness, timing and sound options, and gives them back as
 * a plain value record. Incoming values pass through the clamp before any control is filled, so
 * the controls start from a consistent set. From then on the spin box ranges and the two linked
 * source count slots keep the limits, and the result is read straight from the controls. Nothing
 * here stores or applies the options; that is left to the caller.
 */
#include "options/OptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "options/HelpViewer.h"

namespace {

const QString WindowTitle = QStringLiteral("Свойства");
// The letter after & is the row's Alt shortcut, which moves focus to the box beside the label. The
// letters differ across all the rows and check boxes, so a new text needs an unused one.
const QString MinSourcesLabel = QStringLiteral("&Наименьшее число источников:");
const QString MaxSourcesLabel = QStringLiteral("&Граница числа источников:");
const QString MaxSourcesHint = QStringLiteral(
    "Число источников в кадре выбирается от наименьшего до границы, не включая её; "
    "при равных значениях оно всегда равно наименьшему.");
const QString SoftnessLabel = QStringLiteral("&Диапазон мягкости:");
const QString FrameSecondsLabel = QStringLiteral("&Интервал смены кадра, с:");
const QString FrameSecondsHint = QStringLiteral("0 — картинка больше не меняется.");
const QString PauseHoursLabel = QStringLiteral("Длительность &паузы, ч:");
const QString StartSoundText = QStringLiteral("Звук при &запуске программы");
const QString FrameSoundText = QStringLiteral("Звук при &смене кадра");
const QString NoSoundHint = QStringLiteral("Звук недоступен.");
const QString OkText = QStringLiteral("ОК");
const QString CancelText = QStringLiteral("Отмена");
const QString HelpText = QStringLiteral("Справка");

constexpr uint8_t SoundOn = 1;

// Taking int parameters lets uint8_t and int arguments mix, which std::clamp itself would reject.
int ClampInt(int value, int low, int high) { return std::clamp(value, low, high); }

}  // namespace

TOptionValues ClampOptionValues(const TOptionValues &values) {
  TOptionValues result;
  result.FrameSound = values.FrameSound == SoundOn ? SoundOn : 0;
  result.StartSound = values.StartSound == SoundOn ? SoundOn : 0;
  // Needs no clamp: the type already ends at 255, the limit.
  result.SoftnessRange = values.SoftnessRange;
  // The minimum comes first because it is the lower end for the next clamp. At 50 or less it stays
  // below 51, as std::clamp requires. A minimum of 80 with a bound of 20 becomes 50 and 50.
  result.MinSources = static_cast<uint8_t>(std::min<int>(values.MinSources, MaxMinSources));
  result.MaxSources = static_cast<uint8_t>(ClampInt(values.MaxSources, result.MinSources, MaxSourceBound));
  // 596 hours are 2,145,600,000 ms, which fits a signed 32-bit integer; 597 hours would not.
  // Negative intervals become 0.
  result.PauseHours = ClampInt(values.PauseHours, 0, MaxPauseHours);
  result.FrameSeconds = ClampInt(values.FrameSeconds, 0, MaxFrameSeconds);
  return result;
}

TOptionsDialog::TOptionsDialog(const QString &helpPath, bool soundAvailable, const TOptionValues &values,
                               QWidget *parent)
    : QDialog(parent), HelpPath(helpPath) {
  const TOptionValues shown = ClampOptionValues(values);
  setWindowTitle(WindowTitle);

  auto *form = new QFormLayout;
  MinSources = AddSpinBox("MinSources", MaxMinSources, shown.MinSources);
  MaxSources = AddSpinBox("MaxSources", MaxSourceBound, shown.MaxSources);
  SoftnessRange = AddSpinBox("SoftnessRange", MaxSoftnessRange, shown.SoftnessRange);
  FrameSeconds = AddSpinBox("FrameInterval", MaxFrameSeconds, shown.FrameSeconds);
  PauseHours = AddSpinBox("PauseInterval", MaxPauseHours, shown.PauseHours);
  MaxSources->setToolTip(MaxSourcesHint);
  FrameSeconds->setToolTip(FrameSecondsHint);
  form->addRow(MinSourcesLabel, MinSources);
  form->addRow(MaxSourcesLabel, MaxSources);
  form->addRow(SoftnessLabel, SoftnessRange);
  form->addRow(FrameSecondsLabel, FrameSeconds);
  form->addRow(PauseHoursLabel, PauseHours);

  StartSound = new QCheckBox(StartSoundText);
  StartSound->setObjectName("PlayStartSound");
  StartSound->setChecked(shown.StartSound == SoundOn);
  FrameSound = new QCheckBox(FrameSoundText);
  FrameSound->setObjectName("PlayFrameSound");
  FrameSound->setChecked(shown.FrameSound == SoundOn);
  // Without sound the boxes are greyed but keep their ticks, so Values still returns the flags
  // that were passed in.
  for (QCheckBox *box : {StartSound, FrameSound}) {
    box->setEnabled(soundAvailable);
    if (!soundAvailable) box->setToolTip(NoSoundHint);
    form->addRow(box);
  }

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  Buttons->button(QDialogButtonBox::Ok)->setText(OkText);
  Buttons->button(QDialogButtonBox::Cancel)->setText(CancelText);
  Buttons->button(QDialogButtonBox::Help)->setText(HelpText);
  Buttons->button(QDialogButtonBox::Help)->setEnabled(!HelpPath.isEmpty());
  connect(Buttons, &QDialogButtonBox::accepted, this, &TOptionsDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &TOptionsDialog::reject);
  connect(Buttons, &QDialogButtonBox::helpRequested, this, &TOptionsDialog::HelpRequested);

  // Connected only once both boxes exist and are filled, since each slot uses the other box.
  connect(MinSources, &QSpinBox::valueChanged, this, &TOptionsDialog::MinSourcesChanged);
  connect(MaxSources, &QSpinBox::valueChanged, this, &TOptionsDialog::MaxSourcesChanged);

  auto *layout = new QVBoxLayout(this);
  // The rows' widgets were made without a parent; joining the dialog's layout makes the dialog
  // their owner.
  layout->addLayout(form);
  layout->addWidget(Buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QSpinBox *TOptionsDialog::AddSpinBox(const char *name, int maximum, int value) {
  auto *box = new QSpinBox;
  box->setObjectName(QString::fromLatin1(name));
  // The range must precede the value: a new QSpinBox stops at 99, so 300 would be cut to 99.
  box->setRange(0, maximum);
  box->setValue(value);
  // A typed value counts once typing is finished (Enter, or focus leaving the
  // box, as when OK is clicked), so that typing 30 does not pass through 3
  // and drag the other source count along.
  box->setKeyboardTracking(false);
  return box;
}

// Raising the minimum above the bound raises the bound with it; lowering the
// bound below the minimum lowers the minimum with it.
void TOptionsDialog::MinSourcesChanged(int value) {
  // The nested signal ends at once: with the minimum raised to 30 over a bound of 20, the bound
  // becomes 30 and its slot finds nothing to lower.
  if (MaxSources->value() < value) MaxSources->setValue(value);
}

void TOptionsDialog::MaxSourcesChanged(int value) {
  if (MinSources->value() > value) MinSources->setValue(value);
}

void TOptionsDialog::HelpRequested() { ShowHelpFile(HelpPath, this); }

// Reads the controls however the dialog was closed, so the caller must check for acceptance
// itself. The narrowing casts lose nothing, as those boxes stop at 255 or lower.
TOptionValues TOptionsDialog::Values() const {
  TOptionValues values;
  values.FrameSound = FrameSound->isChecked() ? SoundOn : 0;
  values.StartSound = StartSound->isChecked() ? SoundOn : 0;
  values.SoftnessRange = static_cast<uint8_t>(SoftnessRange->value());
  values.MaxSources = static_cast<uint8_t>(MaxSources->value());
  values.MinSources = static_cast<uint8_t>(MinSources->value());
  values.PauseHours = PauseHours->value();
  values.FrameSeconds = FrameSeconds->value();
  return values;
}
