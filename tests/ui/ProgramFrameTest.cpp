// The program-wide frame: kept at the base size, white until the first frame,
// and rendered from the program-wide light-source set.

#include <QTest>

#include "tests/ui/TestSupport.h"
#include "ui/ProgramFrame.h"
#include "ui/ProgramState.h"

namespace {

constexpr int32_t Width = 9;
constexpr int32_t Height = 5;
constexpr QRgb White = 0xFFFFFFFFu;

}  // namespace

class TProgramFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void frameHasTheBaseSize();
};

void TProgramFrameTest::frameHasTheBaseSize() {
  BaseWidth = Width;
  BaseHeight = Height;
  ResizeFrameBitmap();
  QCOMPARE(FrameBitmap.Width(), Width);
  QCOMPARE(FrameBitmap.Height(), Height);
  QCOMPARE(FrameBitmap.Pixel(Width - 1, Height - 1), White);  // white before the first frame

  TLightSourceSet set;
  set.SourceCount = 1;
  set.SourceFalloff[1] = -1.0;
  set.SourceX[1] = Width - 1;
  set.SourceY[1] = Height - 1;
  set.SourceColor[1][1] = 200;
  set.SourceColor[1][2] = 0;
  set.SourceColor[1][3] = 100;
  LightSourceSet = set;
  RenderFrame();
  QCOMPARE(FrameBitmap.Pixel(Width - 1, Height - 1), qRgb(200, 0, 100));
  QCOMPARE(FrameBitmap.Pixel(0, 0), qRgb(0, 0, 0));

  // A start picture of another size is cut back to the base size.
  FrameBitmap.SetWidth(20);
  FrameBitmap.SetHeight(2);
  ResizeFrameBitmap();
  QCOMPARE(FrameBitmap.Width(), Width);
  QCOMPARE(FrameBitmap.Height(), Height);
  QCOMPARE(FrameBitmap.Pixel(0, Height - 1), White);
}

CHROMULET_UI_TEST_MAIN(TProgramFrameTest)
#include "ProgramFrameTest.moc"
