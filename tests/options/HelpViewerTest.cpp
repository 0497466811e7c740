// The help window shared by the main window and the options dialog: the help
// file or the built-in help, notices about broken files, links and reuse.

#include <sys/stat.h>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>
#include <algorithm>

#include "options/HelpViewer.h"
#include "tests/common/SystemFaults.h"
#include "tests/options/UrlRecorder.h"

namespace {

// Opens the help window through ShowHelpFile and examines what a user would see: the text, the
// notice, the topic and the scroll position. The call returns true when the file's text is shown
// and false when the built-in help stands in for it; an absent file does so silently, a broken one
// with a notice. Each test gives the window an owner widget and finds it again through
// FindHelpWindow, then reaches the browser and the notice by object name. The tests share one
// temporary folder and keep apart by using their own names in it.
const QString HelpName = QStringLiteral("Chromulet.hlp");
const QString WindowTitle = QStringLiteral("Справка — Хромулет");
const QString Topic = QStringLiteral("IDH_1");
const QByteArray FileMarker = "Справка из файла рядом с программой";
// Plain ASCII, so a leak can be searched for in raw bytes and in decoded text alike.
const QByteArray SecretText = "secret settings 42";
constexpr int FillerParagraphs = 200;

// Paragraphs enough to push what follows out of view.
QByteArray Filler() {
  // The paragraphs are numbered, so a failed check of the top line tells how far the view had
  // moved.
  QByteArray filler;
  for (int i = 0; i < FillerParagraphs; ++i) filler += "<p>Строка " + QByteArray::number(i) + "</p>\n";
  return filler;
}

// Declares UTF-8 in the markup, matching the bytes of the Russian literals put into the body.
QByteArray Page(const QByteArray &body) {
  return "<html><head><meta charset=\"utf-8\"></head><body>\n" + body + "\n</body></html>\n";
}

// A good help file: its text before the topic, so the topic is out of view
// unless the window moves to it.
QByteArray GoodHelp(const QByteArray &anchor = "<a name=\"IDH_1\"></a>") {
  // The second filler matters as much as the first: without enough text below it, the topic could
  // not be scrolled up to the top of the view.
  return Page(Filler() + "<h1>" + anchor + "Хромулет</h1><p>" + FileMarker + "</p>" + Filler());
}

// False when the file cannot be opened or takes fewer bytes than given. The file is closed on
// return, so the window can read it at once.
bool WriteFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Looks the browser up by object name. The result is null if there is none, and callers use it
// unchecked, so they check the window first.
QTextBrowser *Browser(QWidget *window) {
  return window->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName));
}

QLabel *Notice(QWidget *window) { return window->findChild<QLabel *>(QLatin1String(HelpNoticeName)); }

QString Shown(QWidget *window) { return Browser(window)->document()->toPlainText(); }

QString BuiltInPlainText() {
  // Sends the markup through a text document like the browser's, so both sides of a comparison
  // have lost their tags and spacing in the same way.
  QTextDocument document;
  document.setHtml(BuiltInHelpText());
  return document.toPlainText();
}

// The text a help file's markup puts right after its topic's anchor
// (<a name="IDH_1"></a>Text, or <span id="IDH_1">Text), read from the markup
// itself with its comments left out; empty when the markup has no such anchor.
QString TextAtTopic(const QString &html) {
  // The shortest match ends a comment at its first closing mark, and the dot also matches line
  // breaks, so a comment over several lines goes as a whole.
  static const QRegularExpression Comment(QStringLiteral("<!--.*?-->"),
                                          QRegularExpression::DotMatchesEverythingOption);
  // Captures the text up to the next tag, passing over a closing </a>. Both <a
  // name="IDH_1"></a>Хромулет and <span id="IDH_1">Хромулет</span> give "Хромулет".
  static const QRegularExpression Anchor(
      QStringLiteral(R"(<\w+\s[^>]*\b(?:name|id)\s*=\s*"IDH_1"[^>]*>(?:\s*</a>)?([^<]*))"));
  // remove() edits the string in place, hence the copy of the caller's text.
  const QRegularExpressionMatch match = Anchor.match(QString(html).remove(Comment));
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// The line of text at the top of the browser's view, as the user sees it.
QString TopLine(QWidget *window) { return Browser(window)->cursorForPosition(QPoint(1, 1)).block().text(); }

// Clicks the middle of a text shown in the browser, as a user clicks a link.
bool ClickText(QTextBrowser *browser, const QString &text) {
  QTextCursor found = browser->document()->find(text);
  if (found.isNull()) return false;
  QTextCursor middle(browser->document());
  // The middle of the match lies well inside the link, where a position at its edge might miss it.
  middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  // cursorRect() is in viewport coordinates, so the point depends on the present scroll position
  // and must be worked out just before the click.
  const QPoint point = browser->cursorRect(middle).center();
  // Text scrolled out of view is a failure, since a click at such a point would not land on it.
  if (!browser->viewport()->rect().contains(point)) return false;
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
  return true;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name and is not run as a test itself.
class THelpViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void absentFileShowsBuiltInHelpAtTopic_data();
  void absentFileShowsBuiltInHelpAtTopic();
  void builtInHelpCoversProgram_data();
  void builtInHelpCoversProgram();
  void goodFileShownAtTopic_data();
  void goodFileShownAtTopic();
  void brokenFileReportedOverBuiltInHelp_data();
  void brokenFileReportedOverBuiltInHelp();
  void unreadableFileReported();
  void loadsNothingOutsideText();
  void followsOnlyLinksWithinText();
  void secondCallReusesWindow();
  void worksOverModalParent();

 private:
  // Removed with everything in it when the test object goes.
  QTemporaryDir Folder;
};

// A failure here keeps the other tests from running, so they may rely on the folder.
void THelpViewerTest::initTestCase() { QVERIFY(Folder.isValid()); }

// A missing file, a missing folder and an empty path all count as absent, not broken, so none of
// them may bring up the notice.
void THelpViewerTest::absentFileShowsBuiltInHelpAtTopic_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("no file") << Folder.filePath(HelpName);
  QTest::newRow("no folder") << Folder.filePath(QStringLiteral("absent/") + HelpName);
  QTest::newRow("no name") << QString();
}

void THelpViewerTest::absentFileShowsBuiltInHelpAtTopic() {
  QFETCH(QString, path);
  QWidget owner;

  QVERIFY(!ShowHelpFile(path, &owner));

  QWidget *window = FindHelpWindow(&owner);
  QVERIFY(window != nullptr);
  QVERIFY(window->isVisible());
  // It has an owner and must still be a window of its own, not a part drawn inside that owner.
  QVERIFY(window->isWindow());
  QCOMPARE(window->windowTitle(), WindowTitle);
  // isHidden() asks whether the label itself was hidden, whatever the state of the windows around
  // it.
  QVERIFY(Notice(window)->isHidden());
  QVERIFY(!BuiltInHelpText().isEmpty());
  QCOMPARE(Shown(window), BuiltInPlainText());
  QCOMPARE(HelpTopic(window), Topic);
  // The built-in markup has the topic, and the window shows it at its top.
  const QString topicText = TextAtTopic(BuiltInHelpText());
  // Needed before the next check: every line contains an empty string, so without a topic text
  // that check would pass on anything.
  QVERIFY2(!topicText.isEmpty(), "the built-in help's markup has no anchor IDH_1");
  QVERIFY2(TopLine(window).contains(topicText), qPrintable(TopLine(window)));
}

// The help must mention each of these commands, keys, ranges and file names. A change to its
// wording has to be matched here.
void THelpViewerTest::builtInHelpCoversProgram_data() {
  QTest::addColumn<QString>("text");
  for (const char *text : {"Изображение",
                           "Пауза",
                           "Ctrl+P",
                           "щелчок по картине",
                           "Сохранить как...",
                           "Ctrl+S",
                           "двойной щелчок",
                           "Свойства...",
                           "Ctrl+O",
                           "F1",
                           "в десять раз",
                           "от 0 до 50",
                           "до 51",
                           "от 0 до 255",
                           "в секундах, от 0 до 2147483",
                           "в часах, от 0 до 596",
                           "Звук при запуске программы",
                           "Звук при смене кадра",
                           "недоступны",
                           "Chromulet.dat",
                           "семи целых чисел",
                           "Chromulet.hlp",
                           "Chromulet.bmp",
                           "Chromulet.wav",
                           "ChangeFrame.wav"})
    QTest::newRow(text) << QString::fromUtf8(text);
}

// Searches the plain text, so a phrase still counts when markup splits it into differently styled
// parts.
void THelpViewerTest::builtInHelpCoversProgram() {
  QFETCH(QString, text);
  QVERIFY2(BuiltInPlainText().contains(text), qPrintable(text));
}

// The topic may be marked by a named anchor or by the id of another element. The second row also
// takes the path through spaces and Cyrillic letters.
void THelpViewerTest::goodFileShownAtTopic_data() {
  QTest::addColumn<QString>("subfolder");
  QTest::addColumn<QByteArray>("anchor");
  QTest::newRow("named anchor") << QString() << QByteArray("<a name=\"IDH_1\"></a>");
  QTest::newRow("element id, Russian folder with a space")
      << QStringLiteral("Мои программы") << QByteArray("<span id=\"IDH_1\">Раздел</span> ");
}

void THelpViewerTest::goodFileShownAtTopic() {
  QFETCH(QString, subfolder);
  QFETCH(QByteArray, anchor);
  const QString folder = Folder.filePath(QStringLiteral("good/") + subfolder);
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(HelpName);
  QVERIFY(WriteFile(path, GoodHelp(anchor)));
  // Worked out from the markup itself: "Хромулет" for the first row and "Раздел" for the second.
  const QString topicText = TextAtTopic(QString::fromUtf8(GoodHelp(anchor)));
  QVERIFY(!topicText.isEmpty());
  QWidget owner;

  QVERIFY(ShowHelpFile(path, &owner));

  QWidget *window = FindHelpWindow(&owner);
  QVERIFY(window != nullptr);
  QVERIFY(Notice(window)->isHidden());
  QVERIFY(Shown(window).contains(QString::fromUtf8(FileMarker)));
  // The built-in help names this sound file and the test file does not, so its absence shows that
  // the built-in text is not on display.
  QVERIFY(!Shown(window).contains(QStringLiteral("ChangeFrame.wav")));
  QCOMPARE(HelpTopic(window), Topic);
  // The topic, far down the text, is in view.
  QVERIFY(Browser(window)->verticalScrollBar()->value() > 0);
  QVERIFY2(TopLine(window).contains(topicText), qPrintable(TopLine(window)));
}

void THelpViewerTest::brokenFileReportedOverBuiltInHelp_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason");

  const QString broken = Folder.filePath(QStringLiteral("broken"));
  QDir().mkpath(broken);
  // Writes one broken file and returns its path, so each row below can make its file in place.
  const auto file = [&](const char *name, const QByteArray &content) {
    const QString path = QDir(broken).filePath(QString::fromLatin1(name));
    WriteFile(path, content);
    return path;
  };

  // A folder bearing the help file's own name: the path exists, but there is no file to read.
  const QString folderOfThatName = Folder.filePath(QStringLiteral("folder/") + HelpName);
  QDir().mkpath(folderOfThatName);
  const QString pipe = QDir(broken).filePath(QStringLiteral("pipe.hlp"));
  ::mkfifo(QFile::encodeName(pipe).constData(), 0644);
  // "blocker" is a regular file used as if it were a folder, so the system cannot follow the path.
  const QString throughFile = file("blocker", "help") + QLatin1Char('/') + HelpName;
  QByteArray oversized = GoodHelp();
  // Pads a good page with spaces to exactly one byte over the limit, so its size is the only thing
  // wrong with it.
  oversized += QByteArray(MaxHelpFileBytes + 1 - oversized.size(), ' ');
  QByteArray cp1251 = GoodHelp();
  // In UTF-8 the byte d1 opens a two-byte sequence and ef cannot continue one, so decoding must
  // fail although the rest of the page is valid.
  cp1251.replace(FileMarker, "\xd1\xef\xf0\xe0\xe2\xea\xe0");  // "Справка" in Windows-1251

  const QString noTopic = QStringLiteral("в нём нет раздела «IDH_1»");
  QTest::newRow("a folder") << folderOfThatName << QStringLiteral("это папка, а не файл");
  QTest::newRow("a pipe") << pipe << QStringLiteral("это не обычный файл, а канал, устройство или сокет");
  QTest::newRow("path through a file") << throughFile << QStringLiteral("часть пути не является папкой");
  QTest::newRow("too large") << file("large.hlp", oversized) << QStringLiteral("он больше 1024 КиБ");
  QTest::newRow("not UTF-8") << file("cp1251.hlp", cp1251) << QStringLiteral("текст не в кодировке UTF-8");
  // "IDH_1" is here as ordinary text but not as an anchor, so a mere search for the word would
  // wrongly accept the file.
  QTest::newRow("other topic only") << file("other.hlp", Page("<a name=\"IDH_2\"></a><p>IDH_1</p>"))
                                    << noTopic;
  QTest::newRow("topic in a comment")
      << file("comment.hlp", Page("<!-- <a name=\"IDH_1\"></a> --><p>Текст</p>")) << noTopic;
  QTest::newRow("empty") << file("empty.hlp", QByteArray()) << noTopic;
  // The length is given because the bytes include zeros, where a plain string would end. All of
  // them are below 0x80 and so valid UTF-8, which is why the missing topic is the reason reported.
  QTest::newRow("a WinHelp file") << file("winhelp.hlp", QByteArray("\x3f\x5f\x03\x00\x10\x00\x00\x00", 8))
                                  << noTopic;
}

void THelpViewerTest::brokenFileReportedOverBuiltInHelp() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  QWidget owner;

  QVERIFY(!ShowHelpFile(path, &owner));

  QWidget *window = FindHelpWindow(&owner);
  QVERIFY(window != nullptr);
  QVERIFY(!Notice(window)->isHidden());
  // Both arguments go in with one arg() call, so a path that itself contains "%2" is not filled in
  // a second time.
  QCOMPARE(Notice(window)->text(),
           QStringLiteral("Файл справки «%1» не удалось прочитать: %2. Показана встроенная справка.")
               .arg(path, reason));
  // The notice comes in addition to the full built-in help and does not take its place.
  QCOMPARE(Shown(window), BuiltInPlainText());
  QCOMPARE(HelpTopic(window), Topic);
}

// Read by the probe as an unprivileged user: root may read anything.
void THelpViewerTest::unreadableFileReported() {
  const QString folder = Folder.filePath(QStringLiteral("unreadable"));
  QVERIFY(QDir().mkpath(folder));
  // Others may enter and list this folder, so the refusal can only come from the file below.
  QVERIFY(QFile::setPermissions(
      folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
  const QString path = QDir(folder).filePath(HelpName);
  QVERIFY(WriteFile(path, GoodHelp()));
  // No permission bits at all, not even for the owner.
  QVERIFY(QFile::setPermissions(path, QFile::Permissions()));
  // QTemporaryDir gives access to its owner alone. Without this the other user would be stopped
  // here and never reach the file.
  QVERIFY(::chmod(QFile::encodeName(Folder.path()).constData(), 0755) == 0);

  // The probe is run from under this folder, which lies in the tree just opened to others, because
  // the build folder itself may be closed to them.
  const std::string buildView = QFile::encodeName(Folder.filePath(QStringLiteral("build"))).toStdString();
  QVERIFY(QDir().mkpath(QString::fromStdString(buildView)));

  // The order matters: the namespace and the mount need privileges that BecomeNobody() gives up,
  // and the probe must start only after that.
  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([&] {
    systemfaults::EnterPrivateMountNamespace();
    const std::string probePath = systemfaults::BindBuildFolder(HELP_READ_PROBE, buildView);
    systemfaults::BecomeNobody();
    const systemfaults::TProgramOutcome probe =
        systemfaults::RunProgram({probePath, QFile::encodeName(path).toStdString()});
    // Puts exit status and output into one string, the only thing handed back from the child.
    // Status 0 means the built-in help was used.
    return "exit " + std::to_string(probe.ExitStatus) + ": " + probe.Output;
  });
  QVERIFY2(outcome.Finished, outcome.Report.c_str());
  QCOMPARE(QString::fromStdString(outcome.Report),
           QStringLiteral("exit 0: Файл справки «%1» не удалось прочитать: доступ запрещён. "
                          "Показана встроенная справка.")
               .arg(path));
}

// The help file names pictures, a style sheet and pages outside it; none of
// them is read, neither by absolute nor by relative name.
void THelpViewerTest::loadsNothingOutsideText() {
  const QString folder = Folder.filePath(QStringLiteral("outside"));
  QVERIFY(QDir().mkpath(folder));
  const QString secret = QDir(folder).filePath(QStringLiteral("secret.png"));
  // Plain text under a picture's name: a loader that read it would give back these recognisable
  // bytes.
  QVERIFY(WriteFile(secret, SecretText));
  const QString secretUrl = QUrl::fromLocalFile(secret).toString();
  // An absolute file URL, a name relative to the help file, and a network address.
  const QStringList names = {secretUrl, QStringLiteral("secret.png"),
                             QStringLiteral("http://127.0.0.1:9/picture.png")};
  QByteArray body = "<h1><a name=\"IDH_1\"></a>Справка</h1><link rel=\"stylesheet\" href=\"secret.png\">";
  for (const QString &name : names) body += "<p><img src=\"" + name.toUtf8() + "\"></p>";
  const QString path = QDir(folder).filePath(HelpName);
  QVERIFY(WriteFile(path, Page(body)));
  const QString previousFolder = QDir::currentPath();
  // With the help file's folder as the current one, the relative name really would lead to the
  // secret file if anything tried to open it.
  QVERIFY(QDir::setCurrent(folder));
  QWidget owner;

  const bool fromFile = ShowHelpFile(path, &owner);
  QWidget *window = FindHelpWindow(&owner);
  QVERIFY(window != nullptr);
  window->grab();  // lays the text out with its pictures
  QTextBrowser *browser = Browser(window);
  // Asks the document for each name as picture or style sheet, and the browser directly for a
  // page, since each of these could load in its own way.
  QVariant resources[] = {browser->document()->resource(QTextDocument::ImageResource, QUrl(names[0])),
                          browser->document()->resource(QTextDocument::ImageResource, QUrl(names[1])),
                          browser->document()->resource(QTextDocument::StyleSheetResource, QUrl(names[1])),
                          browser->document()->resource(QTextDocument::ImageResource, QUrl(names[2])),
                          browser->loadResource(QTextDocument::HtmlResource, QUrl(secretUrl))};
  // Put back before the checks below, as a failing QVERIFY leaves the function at once and later
  // tests would inherit the folder.
  QDir::setCurrent(previousFolder);

  QVERIFY(fromFile);
  for (const QVariant &resource : resources) {
    // Looks for the secret as bytes and as text, and for a picture of any kind, so no form of a
    // loaded resource slips through.
    QVERIFY(!resource.toByteArray().contains(SecretText));
    QVERIFY(!resource.toString().contains(QString::fromUtf8(SecretText)));
    QVERIFY(resource.value<QPixmap>().isNull());
  }
}

void THelpViewerTest::followsOnlyLinksWithinText() {
  const QString folder = Folder.filePath(QStringLiteral("links"));
  QVERIFY(QDir().mkpath(folder));
  const QString secret = QDir(folder).filePath(QStringLiteral("secret.txt"));
  QVERIFY(WriteFile(secret, SecretText));
  // The links stand at the very top, next to the topic, so they are in view when the window opens
  // and can be clicked without scrolling.
  const QByteArray links =
      "<a name=\"IDH_1\"></a>"
      "<p><a href=\"" +
      QUrl::fromLocalFile(secret).toEncoded() +
      "\">ссылка на чужой файл</a></p>"
      "<p><a href=\"http://127.0.0.1:9/\">ссылка в сеть</a></p>"
      "<p><a href=\"secret.txt\">ссылка на соседний файл</a></p>"
      "<p><a href=\"#second\">ссылка на второй раздел</a></p>";
  const QString path = QDir(folder).filePath(HelpName);
  // Filler on both sides of the second section: it starts out of view, and there is room to bring
  // it to the top.
  QVERIFY(
      WriteFile(path, Page(links + Filler() + "<h2><a name=\"second\"></a>Второй раздел</h2>" + Filler())));
  QWidget owner;
  // Stands in for the desktop, so an address the window passes on is recorded here and opens no
  // outside program.
  TUrlRecorder desktop;
  for (const char *scheme : {"file", "http", "https"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "Open");
  QVERIFY(ShowHelpFile(path, &owner));
  QWidget *window = FindHelpWindow(&owner);
  QVERIFY(window != nullptr);
  // Clicks need a window that is laid out and on screen; before that, the positions of the text
  // mean nothing.
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTextBrowser *browser = Browser(window);
  const QString text = Shown(window);

  // Remembers the furthest scroll position after the outside links, as a measure for the jump that
  // the inner link must make.
  int highestOutside = 0;
  for (const char *outside : {"ссылка на чужой файл", "ссылка в сеть", "ссылка на соседний файл"}) {
    QVERIFY2(ClickText(browser, QString::fromUtf8(outside)), outside);
    // An outside link must change neither text nor topic. A browser left to itself would try to
    // load the target.
    QCOMPARE(Shown(window), text);
    QCOMPARE(HelpTopic(window), Topic);
    highestOutside = std::max(highestOutside, browser->verticalScrollBar()->value());
  }
  QVERIFY(ClickText(browser, QStringLiteral("ссылка на второй раздел")));
  // The recorder is a local object, and a handler left in place would still point to it after the
  // function ends.
  for (const char *scheme : {"file", "http", "https"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));

  QVERIFY(desktop.Opened.isEmpty());
  QCOMPARE(Shown(window), text);
  QCOMPARE(HelpTopic(window), QStringLiteral("second"));
  // The second section, beyond the filler, is now at the top.
  QVERIFY(browser->verticalScrollBar()->value() > 2 * highestOutside);
  QVERIFY(browser->cursorForPosition(QPoint(1, 1)).block().text().contains(QStringLiteral("Второй раздел")));
}

// A second call shows the file again, as it is now, in the same window, back
// at the topic; another parent has a window of its own.
void THelpViewerTest::secondCallReusesWindow() {
  const QString folder = Folder.filePath(QStringLiteral("reuse"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(HelpName);
  QVERIFY(WriteFile(path, GoodHelp()));
  QWidget owner;
  QVERIFY(ShowHelpFile(path, &owner));
  QWidget *first = FindHelpWindow(&owner);
  QVERIFY(first != nullptr);
  // Scrolls away from the topic and closes the window, so the second call has to restore both
  // position and visibility.
  Browser(first)->verticalScrollBar()->setValue(0);
  first->close();
  // The same path now holds a page without the topic. Text kept from the first call would still
  // look good, so the false result proves that the file was read again.
  QVERIFY(WriteFile(path, Page("<p>без раздела</p>")));

  QVERIFY(!ShowHelpFile(path, &owner));

  QCOMPARE(FindHelpWindow(&owner), first);
  // Counted by object name, so a second window made beside the first would be noticed.
  QCOMPARE(owner.findChildren<QWidget *>(QLatin1String(HelpWindowName)).size(), 1);
  QVERIFY(first->isVisible());
  QVERIFY(!Notice(first)->isHidden());
  QCOMPARE(Shown(first), BuiltInPlainText());
  QCOMPARE(HelpTopic(first), Topic);

  QWidget other;
  QVERIFY(!ShowHelpFile(path, &other));
  QVERIFY(FindHelpWindow(&other) != nullptr);
  QVERIFY(FindHelpWindow(&other) != first);
}

// Opened from a modal dialog, the help window still takes the user's input.
void THelpViewerTest::worksOverModalParent() {
  QDialog dialog;
  // While this dialog is up, Qt withholds input from the program's other windows except those that
  // belong to it, so the help window must be its child.
  dialog.setModal(true);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(QApplication::activeModalWidget(), &dialog);

  QVERIFY(!ShowHelpFile(QString(), &dialog));
  QWidget *window = FindHelpWindow(&dialog);
  QVERIFY(window != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // A click that reaches the window follows this link to the topic "settings"; one blocked by the
  // dialog would leave the topic at IDH_1.
  QVERIFY(ClickText(Browser(window), QStringLiteral("Свойства")));

  QCOMPARE(HelpTopic(window), QStringLiteral("settings"));
}

// Supplies main() with an application object, which widgets need before they are made. The moc
// file is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(THelpViewerTest)
#include "HelpViewerTest.moc"
