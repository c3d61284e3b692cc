/*
 * Writes the entries as CRLF-ended lines through a QSaveFile, so a failed save leaves an existing
 * file unchanged.
 */
#include "recordlist/ListExport.h"

#include "media/UserError.h"

#include <QFile>
#include <QSaveFile>

void writeListText(const QList<QByteArray> &entries, const QByteArray &path)
{
    QByteArray text;
    for (const QByteArray &entry : entries)
        text += entry + "\r\n";

    QSaveFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("ファイル %1 を作成できません").arg(displayPath(path)));
    // An empty list skips the write but still commits, which leaves a zero-byte file.
    if ((!text.isEmpty() && file.write(text) != text.size()) || !file.commit()) {
        file.cancelWriting();
        throw UserError(QStringLiteral("ストリームへの書き込みエラー"));
    }
}
