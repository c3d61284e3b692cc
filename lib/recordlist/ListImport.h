#pragma once

#include <QByteArray>
#include <QList>

namespace sorvane {

// The ways entries come into the list other than one by one: files and
// folders dropped on the list window, and a list read back from the text
// that writeListText() makes. Paths are the file system's bytes throughout,
// never converted.

// What a dropped path adds: a folder its MIDI files (midiFilesInFolder),
// anything else the path itself, whatever it names; a file that is not there
// or cannot be played is reported when its take comes. Throws UserError as
// midiFilesInFolder does.
QList<QByteArray> entriesForDroppedPath(const QByteArray &path);

// The MIDI files (.mid, .midi, .kar, .rmi, in any case) in folder and its
// subfolders. Each folder's entries are taken in name order, a subfolder's
// files in its place (depth first). A folder reached a second time through a
// symbolic link is not read again. Throws UserError naming the first folder
// that cannot be read, and then adds nothing.
QList<QByteArray> midiFilesInFolder(const QByteArray &folder);

// Reads the text of a list: one path a line, ending in LF or CR LF, the
// last line with or without one; empty lines are skipped and every other
// line is kept byte for byte, whether it names a file or not. Throws
// UserError naming the file and the cause when it cannot be read or cannot
// be a list (a NUL byte, which no path holds; an unreasonable size).
QList<QByteArray> readListText(const QByteArray &path);

} // namespace sorvane
