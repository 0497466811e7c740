// Reads a help file as the help window would and prints the notice; run by
// the help tests as another user, to read a file that user may not read.
// Exit status: 0 built-in help, 1 the file's text, 2 wrong use.

#include <QString>
#include <QTextStream>

#include "options/HelpViewer.h"

int main(int argc, char *argv[]) {
  if (argc != 2) return 2;
  const THelpText text = LoadHelpText(QString::fromLocal8Bit(argv[1]));
  QTextStream(stdout) << text.Notice;
  return text.FromFile ? 1 : 0;
}
