#include "cli/MessageLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

namespace sorvane {

bool japaneseLocale(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang)
{
    for (const QByteArray &value : {lcAll, lcMessages, lang}) {
        if (!value.isEmpty())
            return value == "ja" || value.startsWith("ja_") || value.startsWith("ja.") || value.startsWith("ja@");
    }
    return false;
}

void installMessageLanguage(QCoreApplication &app)
{
    if (japaneseLocale(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")))
        return;
    // Owned by the application; built in by qt_add_translations.
    auto *english = new QTranslator(&app);
    if (english->load(QStringLiteral(":/i18n/sorvane-convert_en.qm")))
        QCoreApplication::installTranslator(english);
    else
        delete english;
}

} // namespace sorvane
