#pragma once
// Qt's own texts (the save dialog's labels and buttons, the message boxes'
// standard buttons) in the interface's language, Russian, whatever the
// desktop's language is.

// Installs Qt's Russian translation in the running application; false when
// the translation is not installed on this system (Qt's texts then stay
// English).
bool InstallQtTexts();
