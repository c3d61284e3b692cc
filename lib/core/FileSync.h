#pragma once

#include <QByteArray>

namespace sorvane {

// What replacing a file by renaming a new one over it needs from the file
// system, shared by everything that saves that way.

// The folder that holds path, as open() takes it ("." for a bare name).
QByteArray folderOf(const QByteArray &path);

// Puts the file's data on disk; 0, or the system's errno. A file system that
// has nothing to sync (it refuses fsync as unsupported) counts as done.
int syncFile(int fd);

// Puts the folder that holds path on disk, so that a rename into it lasts a
// crash. Best effort: the file is in place either way.
void syncFolderOf(const QByteArray &path);

} // namespace sorvane
