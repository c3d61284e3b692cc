/*
 * Collects the paths from the command line and hands them on: a single one to the main window,
 * several to the recording list.
 */
#include "ui/GivenFiles.h"

#include "core/UserError.h"
#include "midi/Music.h"
#include "recordlist/RecordingList.h"
#include "ui/FailureDisplay.h"
#include "ui/MainWindow.h"

#include <QStringList>

namespace sorvane {

// QApplication has already taken its own options out of argv.
QList<QByteArray> givenFiles(int argc, char *argv[])
{
    QList<QByteArray> paths;
    for (int i = 1; i < argc; ++i)
        paths.append(QByteArray(argv[i]));
    return paths;
}

void openGivenFiles(MainWindow &window, RecordingList &list, const QList<QByteArray> &paths)
{
    if (paths.size() == 1) {
        window.midiFileDropped(paths.constFirst());
        return;
    }
    QStringList refused;
    for (const QByteArray &path : paths) {
        try {
            // Called only as a check, before the append, so that a file it throws on never enters
            // the list.
            openMusic(path);
            list.append(path);
        } catch (const Interrupted &) {
            // Files already appended stay in the list, and the refusals gathered so far are not
            // shown.
            return;     // the window is being closed
        } catch (const UserError &error) {
            refused << error.message();
        }
    }
    if (!refused.isEmpty())
        showFailure(&window, refused.join(QLatin1Char('\n')));
}

} // namespace sorvane
