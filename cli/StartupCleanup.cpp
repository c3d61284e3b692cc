/*
 * Runs the take recovery and then the folder removal, and prints a console message for each saved
 * take, each dropped conversion and each problem.
 */
#include "cli/StartupCleanup.h"

#include "cli/Console.h"
#include "cli/StreamFolder.h"
#include "core/UserError.h"
#include "audiofile/TakeRecovery.h"

#include <QCoreApplication>

namespace sorvane {

void cleanUpAfterKilledRuns(Console &console)
{
    RecoveredTakes found = recoverAbandonedTakes();
    const QStringList folderProblems = StreamFolder::removeFoldersOfKilledRuns(found.named);
    // Registered after both steps, since removeFoldersOfKilledRuns() adds to found.named, and
    // before the first message, so that the paths in the messages can be shown escaped.
    console.addNames(found.named);
    console.addNames(found.saved);
    console.addNames(found.droppedConversions);
    for (const QByteArray &path : found.saved)
        console.message(QCoreApplication::translate("StartupCleanup", "終了しなかった実行の録音を %1 に保存しました").arg(displayPath(path)));
    for (const QByteArray &target : found.droppedConversions)
        console.message(QCoreApplication::translate("StartupCleanup", "終了しなかった実行の、%1 への高速変換の途中のファイルを削除しました。もう一度変換できます")
                            .arg(displayPath(target)));
    for (const QString &problem : found.problems + folderProblems)
        console.message(problem);
}

} // namespace sorvane
