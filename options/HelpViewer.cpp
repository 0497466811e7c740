#include "options/HelpViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>

#include "files/Files.h"
#include "wording/HelpTexts.h"
#include "wording/SystemErrors.h"
#include "wording/UiText.h"

namespace {

const QString WindowTitle = QStringLiteral("Справка — Хромулет");
const QString BuiltInHelpPath = QStringLiteral(":/help/Chromulet.html");
constexpr int WindowWidth = 560;
constexpr int WindowHeight = 600;

constexpr qint64 BytesPerKiB = 1024;

// A document that loads nothing the text names: no pictures, style sheets or
// other files. The answer is an empty value rather than none, since on none
// QTextDocument would read a local file of that name itself.
class TSealedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl &) override { return QByteArray(); }
};

// The help browser: shows the sealed document and loads nothing either.
class THelpBrowser : public QTextBrowser {
 public:
  explicit THelpBrowser(QWidget *parent) : QTextBrowser(parent) {
    setDocument(new TSealedDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
  }

  QVariant loadResource(int, const QUrl &) override { return QByteArray(); }
};

// Why the file layer refused the help file. EFBIG is its refusal of a file
// above the limit the help window gives it; every other number is a system
// error, worded as the main window words it.
QString ReasonForError(int error) {
  if (error == EFBIG) return UiText(HelpText::LargerThanLimit).arg(MaxHelpFileBytes / BytesPerKiB);
  return SystemErrorReason(error);
}

// The outcome of reading the help file.
struct TFileRead {
  bool Absent = false;
  QString Problem;  // why the file cannot be used; empty when it can
  QByteArray Bytes;
};

// Reads the file at path, a regular file of at most MaxHelpFileBytes bytes;
// a pipe or a device is never opened.
TFileRead ReadHelpBytes(const QString &path) {
  TFileRead read;
  try {
    const std::vector<uint8_t> bytes =
        ReadRegularFile(QFile::encodeName(path).toStdString(), MaxHelpFileBytes);
    read.Bytes =
        QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  } catch (const TFileError &e) {
    read.Absent = e.Error() == ENOENT;
    if (!read.Absent) read.Problem = ReasonForError(e.Error());
  }
  return read;
}

bool HasAnchor(const QTextDocument &document, const QString &anchor) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part)
      if (part.fragment().charFormat().anchorNames().contains(anchor)) return true;
  return false;
}

// Why the text is not a help text of ours; empty when it is.
QString CheckHelpText(const QByteArray &bytes, QString &html) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  html = decoder(bytes);
  if (decoder.hasError()) return UiText(HelpText::NotUtf8);
  TSealedDocument document;
  document.setHtml(html);
  if (!HasAnchor(document, QLatin1String(HelpTopicName)))
    return UiText(HelpText::NoTopic).arg(QLatin1String(HelpTopicName));
  return {};
}

// Moves the browser to a topic of the text shown.
void ShowTopic(QTextBrowser *browser, const QString &topic) {
  browser->setProperty(HelpTopicProperty, topic);
  browser->scrollToAnchor(topic);
}

// Follows links within the help text ("#topic") and ignores every other one.
void FollowLink(QTextBrowser *browser, const QUrl &link) {
  const bool withinText = link.scheme().isEmpty() && link.authority().isEmpty() && link.path().isEmpty() &&
                          !link.fragment().isEmpty();
  if (withinText) ShowTopic(browser, link.fragment());
}

QWidget *CreateHelpWindow(QWidget *parent) {
  auto *window = new QWidget(parent, Qt::Window);
  window->setObjectName(QLatin1String(HelpWindowName));
  window->setWindowTitle(WindowTitle);
  window->resize(WindowWidth, WindowHeight);

  auto *notice = new QLabel(window);
  notice->setObjectName(QLatin1String(HelpNoticeName));
  notice->setTextFormat(Qt::PlainText);  // the notice names a file: never markup
  notice->setWordWrap(true);
  notice->setFrameStyle(QFrame::StyledPanel);
  notice->setMargin(notice->fontMetrics().height() / 2);
  notice->hide();

  auto *browser = new THelpBrowser(window);
  browser->setObjectName(QLatin1String(HelpBrowserName));
  QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                   [browser](const QUrl &link) { FollowLink(browser, link); });

  auto *layout = new QVBoxLayout(window);
  layout->addWidget(notice);
  layout->addWidget(browser);
  return window;
}

}  // namespace

// Outside the anonymous namespace: the resource's initialiser is a global name.
static void InitHelpResource() { Q_INIT_RESOURCE(ChromuletHelp); }

QString BuiltInHelpText() {
  static const QString text = [] {
    InitHelpResource();
    QFile file(BuiltInHelpPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }();
  return text;
}

THelpText LoadHelpText(const QString &path) {
  THelpText text{BuiltInHelpText(), QString(), false};
  if (path.isEmpty()) return text;
  const TFileRead read = ReadHelpBytes(path);
  if (read.Absent) return text;
  QString html;
  QString problem = read.Problem;
  if (problem.isEmpty()) problem = CheckHelpText(read.Bytes, html);
  if (!problem.isEmpty()) {
    text.Notice = UiText(HelpText::FileNotUsed).arg(QDir::toNativeSeparators(path), problem);
    return text;
  }
  text.Html = html;
  text.FromFile = true;
  return text;
}

QWidget *FindHelpWindow(const QWidget *parent) {
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String(HelpWindowName) && window->parentWidget() == parent)
      return window;
  return nullptr;
}

QString HelpTopic(const QWidget *helpWindow) {
  const auto *browser = helpWindow->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName));
  return browser != nullptr ? browser->property(HelpTopicProperty).toString() : QString();
}

bool ShowHelpFile(const QString &path, QWidget *parent) {
  const THelpText text = LoadHelpText(path);
  QWidget *window = FindHelpWindow(parent);
  if (window == nullptr) window = CreateHelpWindow(parent);
  auto *notice = window->findChild<QLabel *>(QLatin1String(HelpNoticeName));
  auto *browser = window->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName));
  notice->setText(text.Notice);
  notice->setVisible(!text.Notice.isEmpty());
  browser->setHtml(text.Html);
  window->show();
  window->raise();
  window->activateWindow();
  ShowTopic(browser, QLatin1String(HelpTopicName));
  return text.FromFile;
}
