#pragma once
// The one table of system errors: why a file operation failed, worded for the
// user. The main window's error reports and the help window's notice both
// take their reasons from here, so the same error reads the same in both.

#include <QString>

// Why a file operation failed, as a phrase to follow a colon («доступ
// запрещён»): from a table for the error numbers a user can meet, including
// the file layer's NotRegularFileError; 0 is «причина неизвестна»; any other
// number gives the system's own text in the C locale (English, whatever the
// user's locale) with the number.
QString SystemErrorReason(int error);
