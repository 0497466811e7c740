#pragma once
// The main window: the picture, the frame clock, the menu and the status strip.
//
// The window's handlers carry the program's behaviour; the client surface
// only paints the picture and forwards clicks to them.

#include <QMainWindow>
#include <QRect>
#include <cstdint>

#include "sound/MediaPlayer.h"
#include "ui/SavePictureDialog.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class TFrameTimer;
class TClientSurface;
struct TSettings;
struct TSettingsStartUp;

// The options library's call, as the window makes it (replaceable for tests).
using TSetOptionsCall = bool (*)(const char *helpFile, uint32_t soundAvailable, uint8_t *frameSound,
                                 uint8_t *startSound, uint8_t *softnessRange, uint8_t *maxSources,
                                 uint8_t *minSources, int32_t *pauseHours, int32_t *frameSeconds);

class TChangeColor : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window from its design and runs FormCreate while it is hidden.
  explicit TChangeColor(QWidget *parent = nullptr);
  ~TChangeColor() override;

  // Components.
  TFrameTimer *Speed;
  TSavePictureDialog SavePictureDialog;
  TMediaPlayer MediaPlayer;
  QMenuBar *MainMenu1;
  QMenu *Image;
  QAction *Pause;
  QAction *Save;
  QAction *SaveAs;
  QAction *Options;
  QAction *Help;
  QLabel *PanelStatus;

  // Event handlers.
  void FormCreate();
  void ChangeRGB();
  void SetMaxWindow();
  void PauseClick();
  void SaveAsClick();
  void SaveClick();
  void OptionsClick();
  void FormPaint(QPainter &painter) const;
  void HelpClick();

  // Where the picture is stretched to: (0, 0, outer width, outer height) as of
  // the last resize; empty before the first.
  QRect ViewRect;

  // The help file named at start-up.
  QString HelpFile;

  // The options dialog; the options library's SetOptions unless replaced.
  TSetOptionsCall SetOptionsCall;

  // Frames shown since start-up.
  int FramesShown() const { return FrameCount; }

  // A click on the client surface (outside the status strip) and a double click.
  void SurfaceClick(const QPoint &position);
  void SurfaceDoubleClick(const QPoint &position);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void BuildMenu();
  void BuildStatusStrip();
  void SetStatus(const QString &text);
  void SetStatus(const char *utf8);
  void ShowSettingsStartUp(const TSettingsStartUp &startUp);
  void StartWithoutFolder();
  void FitOuterSize();
  void EndSave();
  bool ShowOptionsDialog(TSettings &values);
  void LoadStartPicture();
  void HoldPicture();
  void ReleasePicture();
  bool OnStatusStrip(const QPoint &position) const;

  TClientSurface *Surface;
  int FrameCount = 0;
  bool OuterSizeFitted = false;
};

// The one main window, from start-up to the end of the run.
extern TChangeColor *ChangeColor;
