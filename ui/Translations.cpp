#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace sorvane {

namespace {

// Texts of Qt's that its Japanese translation (Qt 6.4, Debian 12) lacks: the
// file dialogs' type of a folder would read "Folder" in a Japanese dialog.
// Worded as that translation words the same texts elsewhere.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (std::strcmp(sourceText, "Folder") == 0)
            return QStringLiteral("フォルダ");
        if (std::strcmp(sourceText, "Drive") == 0)
            return QStringLiteral("ドライブ");
        return QString();
    }
};

} // namespace

bool installJapaneseQtTranslations(QCoreApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    // Owned by the application, which uninstalls it when it goes.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace sorvane
