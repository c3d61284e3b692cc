#include "ui/SystemSoundFonts.h"

#include "core/UserError.h"
#include "synth/Synthesizer.h"

#include <QDir>
#include <QFile>

namespace {

const char *const soundFontFolders[] = {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};

QList<QByteArray> installedSoundFonts()
{
    const QByteArray defaultFont = Synthesizer::defaultSoundFont();
    QList<QByteArray> fonts{defaultFont};
    for (const char *folder : soundFontFolders) {
        const QDir dir(QString::fromLatin1(folder));
        const QStringList names = dir.entryList({QStringLiteral("*.sf2"), QStringLiteral("*.sf3")},
                                                QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : names) {
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            if (!fonts.contains(path))
                fonts << path;
        }
    }
    return fonts;
}

// Both .sf2 and .sf3 files are RIFF files of the form "sfbk".
void checkSoundFont(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.exists())
        throw UserError(QStringLiteral("サウンドフォント %1 がありません").arg(displayPath(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("サウンドフォント %1 を開けません: %2").arg(displayPath(path), file.errorString()));
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "sfbk")
        throw UserError(QStringLiteral("サウンドフォント %1 を読み込めません: サウンドフォントのファイルではありません")
                            .arg(displayPath(path)));
}

} // namespace

SoundFontCatalog systemSoundFonts()
{
    return {installedSoundFonts, checkSoundFont};
}
