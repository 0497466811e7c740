// The main window: start-up, showing the picture, the frame cycle, the pause,
// saving, the options command and help.

#include "ui/ChromuletUnit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "files/Files.h"
#include "options/HelpViewer.h"
#include "options/SetOptions.h"
#include "settings/Intervals.h"
#include "settings/Settings.h"
#include "settings/SettingsStartUp.h"
#include "sound/SoundCues.h"
#include "synthesis/DesignedSize.h"
#include "ui/AppPaths.h"
#include "ui/ErrorReport.h"
#include "ui/FrameTimer.h"
#include "ui/ProgramFrame.h"
#include "ui/ProgramState.h"
#include "wording/ErrorTexts.h"
#include "wording/StatusText.h"
#include "wording/UiText.h"

TChangeColor *ChangeColor = nullptr;

namespace {

// Window design.
constexpr int DesignedLeft = 491;
constexpr int DesignedTop = 1;
constexpr int DesignedTimerInterval = 100;  // ms until the first frame
constexpr int StatusStripHeight = 20;
constexpr int StatusStripTextIndent = 4;

// Menu.
constexpr char ImageCaption[] = "Изображение";
constexpr char PauseCaption[] = "Пауза";
constexpr char SaveCaption[] = "Сохранить";
constexpr char SaveAsCaption[] = "Сохранить как...";
constexpr char OptionsCaption[] = "Свойства...";
constexpr char HelpCaption[] = "Справка";

// Saving.
constexpr char SaveDialogTitle[] = "Сохранить изображение как";
constexpr char BitmapFilter[] = "Bitmaps (*.bmp)";
constexpr char BitmapExtension[] = "bmp";

// The status text for what start-up made of the settings file; empty where
// the running text stays.
const char *SettingsStatus(TSettingsSource source) {
  switch (source) {
    case TSettingsSource::NoFile:
      return nullptr;
    case TSettingsSource::File:
      return StatusText::Running;
    case TSettingsSource::Unopenable:
      return StatusText::Defaults;
    case TSettingsSource::InvalidBackedUp:
      return StatusText::InvalidFileBackedUp;
    case TSettingsSource::InvalidKept:
      return StatusText::InvalidFileKept;
  }
  return nullptr;
}

void ShowSaveRefused(QWidget *parent) {
  QMessageBox box(QMessageBox::NoIcon, UiText(ApplicationTitle), UiText(SaveRefusedText), QMessageBox::Ok,
                  parent);
  box.exec();
}

}  // namespace

// The window's client surface: paints the picture and forwards clicks. A
// click counts when the button is released after a press that was not the
// second press of a double click.
class TClientSurface : public QWidget {
 public:
  explicit TClientSurface(TChangeColor *owner) : QWidget(owner), Owner(owner) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    Owner->FormPaint(painter);
  }

  void mousePressEvent(QMouseEvent *event) override { ClickPending = event->button() == Qt::LeftButton; }

  void mouseReleaseEvent(QMouseEvent *event) override {
    if (!ClickPending || event->button() != Qt::LeftButton) return;
    ClickPending = false;
    const QPoint position = event->position().toPoint();
    if (rect().contains(position)) Owner->SurfaceClick(position);
  }

  void mouseDoubleClickEvent(QMouseEvent *event) override {
    ClickPending = false;
    if (event->button() == Qt::LeftButton) Owner->SurfaceDoubleClick(event->position().toPoint());
  }

 private:
  TChangeColor *Owner;
  bool ClickPending = false;
};

TChangeColor::TChangeColor(QWidget *parent)
    : QMainWindow(parent),
      // The clock runs from the moment the window is built: its first event
      // comes once the event loop runs.
      Speed(new TFrameTimer(DesignedTimerInterval, this)),
      MainMenu1(menuBar()),
      SetOptionsCall(&SetOptions),
      Surface(new TClientSurface(this)) {
  ChangeColor = this;
  setWindowTitle(UiText(ApplicationTitle));
  move(DesignedLeft, DesignedTop);
  resize(DesignedWidth, DesignedHeight);
  setCursor(Qt::PointingHandCursor);
  setCentralWidget(Surface);
  BuildMenu();
  BuildStatusStrip();
  connect(Speed, &TFrameTimer::Timer, this, [this] { RunReported(this, [this] { ChangeRGB(); }); });
  RunReported(this, [this] { FormCreate(); });
}

TChangeColor::~TChangeColor() {
  if (ChangeColor == this) ChangeColor = nullptr;
}

void TChangeColor::BuildMenu() {
  Image = MainMenu1->addMenu(UiText(ImageCaption));
  Pause = Image->addAction(UiText(PauseCaption));
  Pause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  Save = Image->addAction(UiText(SaveCaption));
  Save->setEnabled(false);
  SaveAs = Image->addAction(UiText(SaveAsCaption));
  SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  Options = Image->addAction(UiText(OptionsCaption));
  Options->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Help = MainMenu1->addAction(UiText(HelpCaption));
  Help->setShortcut(QKeySequence(Qt::Key_F1));

  const auto handle = [this](QAction *item, void (TChangeColor::*handler)()) {
    connect(item, &QAction::triggered, this,
            [this, handler] { RunReported(this, [this, handler] { (this->*handler)(); }); });
  };
  handle(Pause, &TChangeColor::PauseClick);
  handle(Save, &TChangeColor::SaveClick);
  handle(SaveAs, &TChangeColor::SaveAsClick);
  handle(Options, &TChangeColor::OptionsClick);
  handle(Help, &TChangeColor::HelpClick);
}

void TChangeColor::BuildStatusStrip() {
  PanelStatus = new QLabel(Surface);
  PanelStatus->setFixedHeight(StatusStripHeight);
  PanelStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  PanelStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PanelStatus->setIndent(StatusStripTextIndent);
  // A long text is cut at the strip's end rather than widening the window.
  PanelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // A panel in the desktop's colours, not in the black of the picture behind it.
  QPalette panel = QApplication::palette();
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText})
    panel.setColor(role, QApplication::palette().color(role));
  PanelStatus->setPalette(panel);
  PanelStatus->setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(Surface);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch();
  layout->addWidget(PanelStatus);
}

// The strip is narrow; the whole text stays readable as its tip.
void TChangeColor::SetStatus(const QString &text) {
  PanelStatus->setText(text);
  PanelStatus->setToolTip(text);
}

void TChangeColor::SetStatus(const char *utf8) { SetStatus(UiText(utf8)); }

// --- Start-up ---------------------------------------------------------------

void TChangeColor::FormCreate() {
  Randomize();
  const std::optional<std::string> folder = StartUpFolder();
  AppPaths = folder ? MakeAppPaths(*folder) : TAppPaths();
  HelpFile = DisplayName(AppPaths.HelpFileName);
  SetStatus(StatusText::Running);
  BaseWidth = frameGeometry().width();
  BaseHeight = frameGeometry().height();
  FrameBitmap = TFrameBitmap();
  ResizeFrameBitmap();
  if (AppPaths.FolderKnown)
    ShowSettingsStartUp(ReadAndRewriteSettings(AppPaths.DataFileName, Settings));
  else
    StartWithoutFolder();
  Settings = InMilliseconds(Settings);
  UpdateSoundFlags();
  if (!AppPaths.FolderKnown) return;
  if (PlayStartSoundCue(MediaPlayer, AppPaths.StartSoundFileName, StartSoundOn) == TStartSound::Failed)
    Settings.SoundAvailable = 0;  // no frame sounds for the rest of the run
  LoadStartPicture();
}

// The working folder is gone: the program's files are looked for nowhere
// else (the root of the file system least of all). The defaults apply, the
// options cannot be stored, and help shows its built-in text.
void TChangeColor::StartWithoutFolder() {
  SetStatus(StatusText::NoFolder);
  Options->setEnabled(false);
}

// The file's values are in the record; the status strip says where they came
// from, and the options stay available only when they can be stored.
void TChangeColor::ShowSettingsStartUp(const TSettingsStartUp &startUp) {
  if (const char *text = SettingsStatus(startUp.Source)) SetStatus(text);
  Options->setEnabled(startUp.OptionsStorable);
}

// The start picture comes last; a file that is no bitmap is reported once the
// window is up.
void TChangeColor::LoadStartPicture() {
  if (!EntryExists(AppPaths.StartPictureFileName)) return;
  try {
    FrameBitmap.LoadFromFile(AppPaths.StartPictureFileName);
  } catch (const std::exception &failure) {
    PostErrorReport(this, ErrorText(failure, AppPaths.DataDir));
  }
}

// --- Showing the picture ----------------------------------------------------

void TChangeColor::FormPaint(QPainter &painter) const {
  if (ViewRect.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(ViewRect, FrameBitmap.Image());
}

void TChangeColor::SetMaxWindow() {
  ViewRect = QRect(0, 0, frameGeometry().width(), frameGeometry().height());
  Surface->update();
  ResizeFrameBitmap();
}

// The designed size is the outer size, frame included. The window manager
// reports the frame some time after the window is shown (on X11 once it has
// put the window into its frame, which moves it): every move, resize and
// show looks again until the frame is known, then the window is fitted once.
// A size someone else gave the window before that (the user, a tiling window
// manager) is kept.
void TChangeColor::FitOuterSize() {
  if (OuterSizeFitted || !isVisible()) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull()) return;
  OuterSizeFitted = true;
  if (size() != QSize(DesignedWidth, DesignedHeight)) return;
  resize(QSize(DesignedWidth, DesignedHeight) - frame);
}

void TChangeColor::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  FitOuterSize();
}

void TChangeColor::moveEvent(QMoveEvent *event) {
  QMainWindow::moveEvent(event);
  FitOuterSize();
}

void TChangeColor::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) FitOuterSize();
}

void TChangeColor::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  RunReported(this, [this] { SetMaxWindow(); });
  FitOuterSize();
}

// --- Frame cycle and pause --------------------------------------------------

void TChangeColor::ChangeRGB() {
  GenerateSources(frameGeometry().width(), frameGeometry().height());
  RenderFrame();
  if (AppPaths.FolderKnown) PlayFrameSoundCue(MediaPlayer, AppPaths.FrameSoundFileName, FrameSoundWanted());
  Speed->SetInterval(Settings.FrameInterval);
  ++FrameCount;
  Surface->repaint();
}

void TChangeColor::PauseClick() {
  if (Settings.Paused == 0) {
    SetStatus(StatusText::Paused);
    Speed->SetInterval(Settings.PauseInterval);
    Settings.Paused = 1;
  } else {
    SetStatus(StatusText::Running);
    Speed->SetInterval(Settings.FrameInterval);
    Settings.Paused = 0;
  }
}

bool TChangeColor::OnStatusStrip(const QPoint &position) const {
  return PanelStatus->geometry().contains(position);
}

void TChangeColor::SurfaceClick(const QPoint &position) {
  if (OnStatusStrip(position)) return;
  RunReported(this, [this] { PauseClick(); });
}

void TChangeColor::SurfaceDoubleClick(const QPoint &position) {
  if (OnStatusStrip(position)) return;
  RunReported(this, [this] { SaveAsClick(); });
}

// The commands that open a dialog hold the picture with the pause interval
// and release it with the frame interval; Paused stays as it is.
void TChangeColor::HoldPicture() { Speed->SetInterval(Settings.PauseInterval); }

void TChangeColor::ReleasePicture() { Speed->SetInterval(Settings.FrameInterval); }

// --- Saving -----------------------------------------------------------------

void TChangeColor::SaveAsClick() {
  SetStatus(StatusText::Paused);
  HoldPicture();
  SavePictureDialog.Title = UiText(SaveDialogTitle);
  SavePictureDialog.DefaultExt = UiText(BitmapExtension);
  SavePictureDialog.Filter = UiText(BitmapFilter);
  for (;;) {
    try {
      if (!SavePictureDialog.Execute(this)) break;
      FrameBitmap.SaveToFile(FileSystemName(SavePictureDialog.FileName));
      Save->setEnabled(true);
      break;
    } catch (const std::exception &) {
      ShowSaveRefused(this);
    }
  }
  ReleasePicture();
  SetStatus(StatusText::Running);
}

// A failure to write goes to the default error report; once the report is
// closed, the status strip and the clock are as a successful save leaves
// them, since nothing is being saved any more.
void TChangeColor::SaveClick() {
  SetStatus(StatusText::Saving);
  HoldPicture();
  try {
    FrameBitmap.SaveToFile(FileSystemName(SavePictureDialog.FileName));
  } catch (const std::exception &failure) {
    const QString message = ErrorText(failure, AppPaths.DataDir);
    QMetaObject::invokeMethod(
        this,
        [this, message] {
          ShowErrorReport(message);
          EndSave();
        },
        Qt::QueuedConnection);
    return;
  }
  EndSave();
}

void TChangeColor::EndSave() {
  ReleasePicture();
  SetStatus(StatusText::Running);
}

// --- Options ----------------------------------------------------------------

// The dialog works on a copy in file units (seconds, hours), taken as it
// opens and changed by the dialog alone: frames that run behind the open
// dialog keep reading the record in milliseconds.
void TChangeColor::OptionsClick() {
  SetStatus(StatusText::Paused);
  HoldPicture();
  TSettings chosen = InFileUnits(Settings);
  const TWriteSettingsResult stored =
      ShowOptionsDialog(chosen) ? WriteSettings(AppPaths.DataFileName, chosen) : TWriteSettingsResult{};
  if (stored.Outcome == SettingsWritten)
    SetStatus(StatusText::Running);
  else
    SetStatus(StatusText::WriteError(stored.ErrorCode));
  Settings = InMilliseconds(chosen);
  UpdateSoundFlags();
  ReleasePicture();
}

// The options library's call on the seven stored values; true when confirmed.
bool TChangeColor::ShowOptionsDialog(TSettings &values) {
  const QByteArray helpFile = QByteArray::fromStdString(AppPaths.HelpFileName);
  return SetOptionsCall(helpFile.constData(), values.SoundAvailable, &values.PlayFrameSound,
                        &values.PlayStartSound, &values.SoftnessRange, &values.MaxSources, &values.MinSources,
                        &values.PauseInterval, &values.FrameInterval);
}

// --- Help -------------------------------------------------------------------

void TChangeColor::HelpClick() { ShowHelpFile(HelpFile, this); }
