/*
 * Writes the entries as text, each followed by CRLF, the last one too; an empty list gives empty
 * text. The whole text is built in memory and written in one call, and a failure is thrown as a
 * UserError.
 */
#include "recordlist/ListExport.h"

#include "core/AtomicWrite.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <cstring>

namespace sorvane {

void writeListText(const QList<QByteArray> &entries, const QByteArray &path)
{
    QByteArray text;
    for (const QByteArray &entry : entries)
        text += entry + "\r\n";

    const AtomicWriteResult result = writeFileAtomically(path, text);
    switch (result.failure) {
    case AtomicWriteResult::Failure::None:
        return;
    case AtomicWriteResult::Failure::Write:
        throw UserError(QCoreApplication::translate("ListExport", "ストリームへの書き込みエラー: ファイル %1 (%2)")
                            .arg(displayPath(path), systemReason(result.error)));
    // Both share the message after the switch, which carries no system reason.
    case AtomicWriteResult::Failure::Create:
    case AtomicWriteResult::Failure::Replace:
        break;
    }
    throw UserError(QCoreApplication::translate("ListExport", "ファイル %1 を作成できません").arg(displayPath(path)));
}

} // namespace sorvane
