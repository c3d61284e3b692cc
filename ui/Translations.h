#pragma once

class QCoreApplication;

namespace sorvane {


// Loads Qt's own translations for the system's language (Debian's
// qt6-translations-l10n), so that the standard dialogs and message boxes
// speak it; the program's own texts are Japanese already. Returns whether a
// translation was found.
bool installSystemTranslations(QCoreApplication &app);

} // namespace sorvane
