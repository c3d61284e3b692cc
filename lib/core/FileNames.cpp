#include "core/FileNames.h"

#include "core/UserError.h"

#include <QCoreApplication>

namespace sorvane {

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
    const QByteArray extension = dot > slash ? path.mid(dot + 1).toLower() : QByteArray();
    if (extension.isEmpty())
        throw UserError(QCoreApplication::translate("FileNames", "ファイル %1 には拡張子がないため、開くデバイスを選べません").arg(displayPath(path)));
    if (known.contains(extension))
        return;
    throw UserError(QCoreApplication::translate("FileNames", "ファイル %1 の拡張子 .%2 に対応するデバイスがありません")
                        .arg(displayPath(path), QString::fromLocal8Bit(extension)));
}

} // namespace sorvane
