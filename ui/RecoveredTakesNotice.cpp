#include "ui/RecoveredTakesNotice.h"

#include "core/UserError.h"
#include "wav/TakeRecovery.h"

#include <QApplication>
#include <QMessageBox>

void saveLeftTakesAndTell(QWidget *parent)
{
    const RecoveredTakes found = recoverAbandonedTakes();
    if (found.saved.isEmpty() && found.problems.isEmpty())
        return;
    QStringList lines;
    if (!found.saved.isEmpty()) {
        lines << QStringLiteral("前回終了しなかった録音を次のファイルに保存しました:");
        for (const QByteArray &path : found.saved)
            lines << displayPath(path);
    }
    lines << found.problems;
    QMessageBox box(found.problems.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                    QApplication::applicationName(), lines.join(QLatin1Char('\n')), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("recoveredTakesBox"));
    box.exec();
}
