// The main window: start-up, showing the picture, the frame cycle, the pause,
// saving, the options command and help.

#include "ChromuletUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "AppPaths.h"
#include "DesignedSize.h"
#include "ErrorReport.h"
#include "FrameTimer.h"
#include "HelpViewer.h"
#include "Intervals.h"
#include "LightSources.h"
#include "ProgramFrame.h"
#include "Random.h"
#include "SetOptions.h"
#include "Settings.h"
#include "SoundCues.h"
#include "StatusText.h"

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
constexpr char SaveRefusedText[] = "Запись в указанную папку запрещена!";

// Where a settings file with an invalid value is kept before it is rewritten.
constexpr char SettingsBackupSuffix[] = ".bak";

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// Copies the file beside itself; false when no complete copy could be made.
bool BackUpFile(const std::string &path, const std::string &backup) {
  std::error_code error;
  std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

// Whether the file could be rewritten, found without changing it.
bool CanRewrite(const std::string &path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void ShowSaveRefused(QWidget *parent) {
  QMessageBox box(QMessageBox::NoIcon, Text(ApplicationTitle), Text(SaveRefusedText), QMessageBox::Ok,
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
  setWindowTitle(Text(ApplicationTitle));
  move(DesignedLeft, DesignedTop);
  resize(DesignedWidth, DesignedHeight);
  setCursor(Qt::PointingHandCursor);
  setCentralWidget(Surface);
  BuildMenu();
  BuildStatusStrip();
  connect(Speed, &TFrameTimer::Timer, this, [this] { RunReported([this] { ChangeRGB(); }); });
  RunReported([this] { FormCreate(); });
}

TChangeColor::~TChangeColor() {
  if (ChangeColor == this) ChangeColor = nullptr;
}

void TChangeColor::BuildMenu() {
  Image = MainMenu1->addMenu(Text(ImageCaption));
  Pause = Image->addAction(Text(PauseCaption));
  Pause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  Save = Image->addAction(Text(SaveCaption));
  Save->setEnabled(false);
  SaveAs = Image->addAction(Text(SaveAsCaption));
  SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  Options = Image->addAction(Text(OptionsCaption));
  Options->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Help = MainMenu1->addAction(Text(HelpCaption));
  Help->setShortcut(QKeySequence(Qt::Key_F1));

  const auto handle = [this](QAction *item, void (TChangeColor::*handler)()) {
    connect(item, &QAction::triggered, this,
            [this, handler] { RunReported([this, handler] { (this->*handler)(); }); });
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

void TChangeColor::SetStatus(const QString &text) { PanelStatus->setText(text); }

// --- Start-up ---------------------------------------------------------------

void TChangeColor::FormCreate() {
  Randomize();
  AppPaths = MakeAppPaths(StartUpFolder());
  HelpFile = DisplayName(AppPaths.HelpFileName);
  SetStatus(StatusText::Text(StatusText::Running));
  BaseWidth = frameGeometry().width();
  BaseHeight = frameGeometry().height();
  FrameBitmap = TFrameBitmap();
  ResizeFrameBitmap();
  ReadAndRewriteSettings();
  Settings.FrameInterval = ToMilliseconds(Settings.FrameInterval, MillisecondsPerSecond);
  Settings.PauseInterval = ToMilliseconds(Settings.PauseInterval, MillisecondsPerHour);
  UpdateSoundFlags();
  PlayStartSoundCue(MediaPlayer, AppPaths.StartSoundFileName);
  LoadStartPicture();
}

// Steps 8 and 9: the file's values into the record, then straight back into
// the file, which tells whether the options can be stored later.
void TChangeColor::ReadAndRewriteSettings() {
  TReadSettingsResult result;
  try {
    result = ReadSettings(AppPaths.DataFileName);
  } catch (const TSettingsInputError &) {
    // The values read are in effect; the user's file is not given up for them.
    KeepInvalidSettingsFile();
    return;
  } catch (const std::system_error &) {
    // A file that fails while being read leaves the record untouched.
    result = SettingsUnopenable;
  }
  if (result == SettingsUnopenable) SetStatus(StatusText::Text(StatusText::Defaults));
  if (result == SettingsRead) SetStatus(StatusText::Text(StatusText::Running));
  if (WriteSettings(AppPaths.DataFileName).Outcome == SettingsUnwritable) Options->setEnabled(false);
}

// A value that was not a number: the file is rewritten only once a copy of it
// is kept beside it; otherwise it stays as it is, and whether it could be
// rewritten is found without touching it.
void TChangeColor::KeepInvalidSettingsFile() {
  const std::string backup = AppPaths.DataFileName + SettingsBackupSuffix;
  if (BackUpFile(AppPaths.DataFileName, backup)) {
    SetStatus(StatusText::Text(StatusText::InvalidFileBackedUp));
    if (WriteSettings(AppPaths.DataFileName).Outcome == SettingsUnwritable) Options->setEnabled(false);
  } else {
    SetStatus(StatusText::Text(StatusText::InvalidFileKept));
    Options->setEnabled(CanRewrite(AppPaths.DataFileName));
  }
}

// Step 13. A file that is no bitmap is reported once the window is up.
void TChangeColor::LoadStartPicture() {
  std::error_code error;
  const auto entry = std::filesystem::symlink_status(AppPaths.StartPictureFileName, error);
  if (!std::filesystem::exists(entry)) return;
  try {
    FrameBitmap.LoadFromFile(AppPaths.StartPictureFileName);
  } catch (const std::exception &failure) {
    PostErrorReport(QString::fromLocal8Bit(failure.what()));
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

// The designed size is the outer size, frame included; the frame is known only
// once the window is up.
void TChangeColor::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (OuterSizeFitted) return;
  OuterSizeFitted = true;
  QTimer::singleShot(0, this, [this] {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (!frame.isNull()) resize(QSize(DesignedWidth, DesignedHeight) - frame);
  });
}

void TChangeColor::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  RunReported([this] { SetMaxWindow(); });
}

// --- Frame cycle and pause --------------------------------------------------

void TChangeColor::ChangeRGB() {
  GenerateSources(frameGeometry().width(), frameGeometry().height());
  RenderFrame();
  PlayFrameSoundCue(MediaPlayer, AppPaths.FrameSoundFileName);
  Speed->SetInterval(Settings.FrameInterval);
  ++FrameCount;
  Surface->repaint();
}

void TChangeColor::PauseClick() {
  if (Settings.Paused == 0) {
    SetStatus(StatusText::Text(StatusText::Paused));
    Speed->SetInterval(Settings.PauseInterval);
    Settings.Paused = 1;
  } else {
    SetStatus(StatusText::Text(StatusText::Running));
    Speed->SetInterval(Settings.FrameInterval);
    Settings.Paused = 0;
  }
}

bool TChangeColor::OnStatusStrip(const QPoint &position) const {
  return PanelStatus->geometry().contains(position);
}

void TChangeColor::SurfaceClick(const QPoint &position) {
  if (OnStatusStrip(position)) return;
  RunReported([this] { PauseClick(); });
}

void TChangeColor::SurfaceDoubleClick(const QPoint &position) {
  if (OnStatusStrip(position)) return;
  RunReported([this] { SaveAsClick(); });
}

// The commands that open a dialog hold the picture with the pause interval
// and release it with the frame interval; Paused stays as it is.
void TChangeColor::HoldPicture() { Speed->SetInterval(Settings.PauseInterval); }

void TChangeColor::ReleasePicture() { Speed->SetInterval(Settings.FrameInterval); }

// --- Saving -----------------------------------------------------------------

void TChangeColor::SaveAsClick() {
  SetStatus(StatusText::Text(StatusText::Paused));
  HoldPicture();
  SavePictureDialog.Title = Text(SaveDialogTitle);
  SavePictureDialog.DefaultExt = Text(BitmapExtension);
  SavePictureDialog.Filter = Text(BitmapFilter);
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
  SetStatus(StatusText::Text(StatusText::Running));
}

// A failure to write reaches the default error report; the status strip then
// keeps "Сохранение..." and the clock the pause interval.
void TChangeColor::SaveClick() {
  SetStatus(StatusText::Text(StatusText::Saving));
  HoldPicture();
  FrameBitmap.SaveToFile(FileSystemName(SavePictureDialog.FileName));
  ReleasePicture();
  SetStatus(StatusText::Text(StatusText::Running));
}

// --- Options ----------------------------------------------------------------

// The dialog works on copies in file units (seconds, hours): frames that run
// behind the open dialog keep reading the record in milliseconds.
void TChangeColor::OptionsClick() {
  SetStatus(StatusText::Text(StatusText::Paused));
  HoldPicture();
  TSettings chosen = Settings;
  chosen.FrameInterval = FromMilliseconds(Settings.FrameInterval, MillisecondsPerSecond);
  chosen.PauseInterval = FromMilliseconds(Settings.PauseInterval, MillisecondsPerHour);
  const QByteArray helpFile = QByteArray::fromStdString(AppPaths.HelpFileName);
  const bool confirmed = SetOptionsCall(helpFile.constData(), Settings.SoundAvailable, &chosen.PlayFrameSound,
                                        &chosen.PlayStartSound, &chosen.SoftnessRange, &chosen.MaxSources,
                                        &chosen.MinSources, &chosen.PauseInterval, &chosen.FrameInterval);
  bool stored = true;
  if (confirmed) {
    const TWriteSettingsResult written = WriteSettings(AppPaths.DataFileName, chosen);
    if (written.Outcome == SettingsUnwritable) {
      SetStatus(StatusText::WriteError(written.ErrorCode));
      stored = false;
    }
  }
  if (stored) SetStatus(StatusText::Text(StatusText::Running));
  Settings.MinSources = chosen.MinSources;
  Settings.MaxSources = chosen.MaxSources;
  Settings.SoftnessRange = chosen.SoftnessRange;
  Settings.PlayStartSound = chosen.PlayStartSound;
  Settings.PlayFrameSound = chosen.PlayFrameSound;
  Settings.FrameInterval = ToMilliseconds(chosen.FrameInterval, MillisecondsPerSecond);
  Settings.PauseInterval = ToMilliseconds(chosen.PauseInterval, MillisecondsPerHour);
  UpdateSoundFlags();
  ReleasePicture();
}

// --- Help -------------------------------------------------------------------

void TChangeColor::HelpClick() { ShowHelpFile(HelpFile, this); }
