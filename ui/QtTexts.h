#pragma once
// Qt's own texts (the save dialog's labels and buttons, the message boxes'
// standard buttons, the dialog's dates, sizes and file type names) in the
// interface's language, Russian, whatever the desktop's language is.

// Makes Russian the application's default locale and installs Qt's Russian
// translation; false when the translation is not installed on this system
// (Qt's texts then stay English).
bool InstallQtTexts();
