#pragma once
// The picture save dialog: title, filter, default extension, and the last
// confirmed file name, which it remembers between uses.

#include <QString>
#include <functional>

class QWidget;

class TSavePictureDialog {
 public:
  // Shows the dialog for these settings and returns the name the user
  // confirmed, or an empty text when the user cancelled.
  using TAsker = std::function<QString(const TSavePictureDialog &dialog, QWidget *parent)>;

  QString Title;
  QString Filter;
  QString DefaultExt;  // without the dot; added to a name given without an extension
  QString FileName;    // the last confirmed name

  // True when the user confirmed a name; FileName then holds it.
  bool Execute(QWidget *parent);

  // Replaces the Qt file dialog (for tests); an empty asker restores it.
  void SetAsker(TAsker asker) { Asker = std::move(asker); }

 private:
  TAsker Asker;
};

// The name with DefaultExt appended when it has no extension of its own.
QString WithDefaultExtension(const QString &name, const QString &defaultExt);
