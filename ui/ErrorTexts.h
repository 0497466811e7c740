#pragma once
// The Russian wording of every failure the window reports: the file layer's,
// the bitmap reader's and writer's, the sound player's. The layers keep their
// English what() for the command-line tools; the window words the same
// failures from what they carry (the operation, the file, the system's error
// number, the kind of fault, the stage a sound failed at), never from their
// English texts. The interface is Russian by design, so none of this follows
// the locale.
//
// A sentence says what failed, with which file (named as the user knows it,
// in «»), and why. It ends without a full stop: the default error report adds
// one.

#include <QString>
#include <exception>
#include <string>

#include "files/Files.h"

class TBitmapError;
class TMediaError;

// Why a file operation failed, as a phrase to follow a colon («доступ
// запрещён»): from a table for the error numbers a user can meet, including
// the file layer's NotRegularFileError; any other number gives the system's
// own (English, whatever the locale) text with the number.
QString SystemErrorReason(int error);

// A file as the user knows it: a file in the start-up folder `dataDir` by its
// name («Chromulet.bmp»), any other by its full path.
QString FileNameForUser(const std::string &path, const std::string &dataDir);

// «Не удалось открыть файл «name»: reason» and the like, by the operation.
QString FileFailureText(TFileOperation operation, const QString &name, int error);
QString FileFailureText(const TFileError &failure, const std::string &dataDir);

QString BitmapErrorText(const TBitmapError &error, const std::string &dataDir);
QString MediaErrorText(const TMediaError &error, const std::string &dataDir);

// Any failure that reaches the default error report, files named relative to
// the start-up folder (AppPaths.DataDir).
QString ErrorText(const std::exception &error);
// A failure that is not even an exception of the standard library.
QString UnknownErrorText();
