#pragma once

#include <QByteArray>
#include <QList>

namespace sorvane {

// Writes the list as text: each entry's bytes exactly as held, each followed
// by CR LF, nothing else. The file is replaced only once the whole text is on
// disk, so a failure leaves an existing file as it was (a symbolic link at
// path is replaced, not written through). Throws UserError with
// "ファイル … を作成できません" when the file cannot be created and
// "ストリームへの書き込みエラー: ファイル … (cause)" when the text cannot be
// written.
void writeListText(const QList<QByteArray> &entries, const QByteArray &path);

} // namespace sorvane
