#pragma once
// The Russian wording of every failure the main window reports: the file
// layer's, the bitmap reader's and writer's, the sound player's. The layers
// keep their English what() for the command-line tools; the window words the
// same failures from what they carry (the operation, the file, the system's
// error number, the kind of fault, the stage a sound failed at), never from
// their English texts. The interface is Russian by design, so none of this follows
// the locale.
//
// A sentence says what failed, with which file (named as the user knows it,
// in «»), and why. It ends without a full stop: the default error report adds
// one.

#include <QString>
#include <exception>
#include <string>

#include "files/Files.h"
#include "wording/SystemErrors.h"

class TBitmapError;
class TMediaError;

// What Save As shows in a box of its own when the picture cannot be written
// where the user chose; the dialog then opens again.
inline constexpr char SaveRefusedText[] = "Запись в указанную папку запрещена!";

// A file as the user knows it: a file in the start-up folder `dataDir` by its
// name («Chromulet.bmp»), any other by its full path.
QString FileNameForUser(const std::string &path, const std::string &dataDir);

// «Не удалось открыть файл «name»: reason» and the like, by the operation.
QString FileFailureText(TFileOperation operation, const QString &name, int error);
QString FileFailureText(const TFileError &failure, const std::string &dataDir);

QString BitmapErrorText(const TBitmapError &error, const std::string &dataDir);
QString MediaErrorText(const TMediaError &error, const std::string &dataDir);

// Any failure that reaches the default error report, files in the start-up
// folder `dataDir` named by their names.
QString ErrorText(const std::exception &error, const std::string &dataDir);
// A failure that is not even an exception of the standard library.
QString UnknownErrorText();
