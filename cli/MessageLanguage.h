#pragma once

#include <QByteArray>

class QCoreApplication;

namespace sorvane {


// The language of the command line's messages and --help: Japanese, the
// texts as the source holds them, where the locale is Japanese; English,
// from the translation built into the program, anywhere else. The locale
// is read as gettext reads it: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty.
bool japaneseLocale(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang);

// Installs the English translation unless the environment's locale is
// Japanese. The window never calls this: it stays Japanese.
void installMessageLanguage(QCoreApplication &app);

} // namespace sorvane
