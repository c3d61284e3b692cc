#pragma once

#include <QByteArray>
#include <QList>

namespace sorvane {

class MainWindow;
class RecordingList;

// The MIDI files named on the program's command line, as a file manager's
// "Open with" passes them (the desktop entry's %F): bytes as the system gave
// them, never decoded and encoded again.
QList<QByteArray> givenFiles(int argc, char *argv[]);

// One file is recorded alone, as when it is dropped on the main window: only
// the WAV name is asked. Several files go to the end of the recording list;
// one that is not there or is not MIDI is left out, and the reasons are shown
// together with the same words a drop gives.
void openGivenFiles(MainWindow &window, RecordingList &list, const QList<QByteArray> &paths);

} // namespace sorvane
