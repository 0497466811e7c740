// The exported entry of the options library. Everything else in the library
// is hidden.

#include "options/SetOptions.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QThread>

#include "options/OptionsDialog.h"

namespace {

constexpr uint32_t SoundAvailableMask = 0xFF;

// Widgets need a QApplication, and only its thread may show them.
bool CanShowDialog() {
  const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  return app != nullptr && QThread::currentThread() == app->thread();
}

QString HelpPathFrom(const char *helpFile) {
  return helpFile != nullptr ? QFile::decodeName(helpFile) : QString();
}

}  // namespace

extern "C" bool SetOptions(const char *helpFile, uint32_t soundAvailable, uint8_t *frameSound,
                           uint8_t *startSound, uint8_t *softnessRange, uint8_t *maxSources,
                           uint8_t *minSources, int32_t *pauseHours, int32_t *frameSeconds) {
  if (frameSound == nullptr || startSound == nullptr || softnessRange == nullptr || maxSources == nullptr ||
      minSources == nullptr || pauseHours == nullptr || frameSeconds == nullptr || !CanShowDialog())
    return false;

  try {
    const TOptionValues received{*frameSound, *startSound, *softnessRange, *maxSources,
                                 *minSources, *pauseHours, *frameSeconds};
    // Owned here, but deleted with its parent should the parent go first.
    QPointer<TOptionsDialog> dialog =
        new TOptionsDialog(HelpPathFrom(helpFile), (soundAvailable & SoundAvailableMask) != 0, received,
                           QApplication::activeWindow());
    const bool confirmed = dialog->exec() == QDialog::Accepted && dialog;
    if (!dialog) return false;
    const TOptionValues chosen = dialog->Values();
    delete dialog.data();
    if (!confirmed) return false;

    *frameSound = chosen.FrameSound;
    *startSound = chosen.StartSound;
    *softnessRange = chosen.SoftnessRange;
    *maxSources = chosen.MaxSources;
    *minSources = chosen.MinSources;
    *pauseHours = chosen.PauseHours;
    *frameSeconds = chosen.FrameSeconds;
    return true;
  } catch (...) {
    // Nothing may escape through the C boundary; the values were not touched.
    return false;
  }
}
