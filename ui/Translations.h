#pragma once

class QCoreApplication;

namespace sorvane {

// The window speaks Japanese whatever the system's language: this makes Qt's
// own texts (the standard dialogs' buttons and labels, the message boxes)
// Japanese too, from Debian's qt6-translations-l10n (and the few texts it
// lacks), and makes Japanese the default locale (the file types' names). The
// dialogs' dates and sizes keep the system's formats: Qt writes them in the
// system's locale.
// Returns false when Qt's Japanese texts are not installed: the standard
// dialogs then speak English.
bool installJapaneseQtTranslations(QCoreApplication &app);

} // namespace sorvane
