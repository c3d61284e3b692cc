/*
 * Turns the outcome of one recovery run into a single message box, shown until the user closes it.
 */
#include "ui/RecoveredTakesNotice.h"

#include "core/UserError.h"
#include "audiofile/TakeRecovery.h"

#include <QApplication>
#include <QMessageBox>

namespace sorvane {

void saveLeftTakesAndTell(QWidget *parent)
{
    // The recovery itself happens in this call, before anything is shown, so the box reports what
    // is already done.
    const RecoveredTakes found = recoverAbandonedTakes();
    if (found.saved.isEmpty() && found.droppedConversions.isEmpty() && found.problems.isEmpty())
        return;
    QStringList lines;
    if (!found.saved.isEmpty()) {
        lines << QStringLiteral("前回終了しなかった録音を次のファイルに保存しました:");
        for (const QByteArray &path : found.saved)
            lines << displayPath(path);
    }
    for (const QByteArray &target : found.droppedConversions)
        lines << QStringLiteral("前回終了しなかった %1 への高速変換の途中のファイルを削除しました。もう一度変換できます")
                     .arg(displayPath(target));
    lines << found.problems;
    // One problem is enough for the warning icon, even beside takes that were saved.
    QMessageBox box(found.problems.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                    QApplication::applicationName(), lines.join(QLatin1Char('\n')), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("recoveredTakesBox"));
    box.exec();
}

} // namespace sorvane
