/*
 * Checks that a path's extension is one a file can be made with, and tells whether a path is
 * taken. Both forms of requireExtension end in the one taking a list, which returns quietly on a
 * match and otherwise throws a translated UserError.
 */
#include "core/FileNames.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <QStringList>
#include <sys/stat.h>

namespace sorvane {

namespace {

// ".wav、.flac、…" as the language lists things.
QString extensionList(const QList<QByteArray> &known)
{
    QStringList dotted;
    for (const QByteArray &extension : known)
        dotted << QLatin1Char('.') + QString::fromLatin1(extension);
    return dotted.join(QCoreApplication::translate("FileNames", "、"));
}

} // namespace

void requireExtension(const QByteArray &path, std::initializer_list<const char *> known)
{
    QList<QByteArray> extensions;
    for (const char *candidate : known)
        extensions << candidate;
    requireExtension(path, extensions);
}

void requireExtension(const QByteArray &path, const QList<QByteArray> &known)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    // Only a dot after the last slash counts: "a.b/song" has no extension, "song.WAV" gives "wav".
    // The path is lowered but known is not, so known must be in lower case.
    const QByteArray extension = dot > slash ? path.mid(dot + 1).toLower() : QByteArray();
    if (known.contains(extension))
        return;
    // A name ending in a dot, such as "song.", comes here too, as nothing follows the dot.
    if (extension.isEmpty())
        throw UserError(QCoreApplication::translate("FileNames", "ファイル %1 には拡張子がないため、形式を選べません (作れるのは %2)")
                            .arg(displayPath(path), extensionList(known)));
    throw UserError(QCoreApplication::translate("FileNames", "ファイル %1 の拡張子 .%2 の形式は作れません (作れるのは %3)")
                        .arg(displayPath(path), QString::fromLocal8Bit(extension), extensionList(known)));
}

bool pathExists(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

} // namespace sorvane
