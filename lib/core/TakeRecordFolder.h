#pragma once

// The state folder that holds the takes' records (see TakeRecord), used by
// TakeRecord.cpp alone.

#include "core/Descriptor.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace sorvane::takeRecord {

// The file name every record ends with.
inline constexpr char suffix[] = ".take";

// The state folder as it was opened: none when it is absent (or cannot be
// made), and then refused says why when it is there but not to be used.
struct RecordFolder
{
    Descriptor folder;
    QString refused;
};

// Opens the state folder, made private on first use when create is set.
// Refused unless it is the user's own folder and nobody else may write to
// it: one that another account made could hold records it planted, naming
// files of ours.
RecordFolder openRecordFolder(bool create);

// Calls visit for every record of the user's own in the folder, with its
// name and an open descriptor. A record is a regular file, never a link,
// and nothing else the folder may hold is opened for more than a look.
void forEachRecord(int folderFd, const std::function<void(const QByteArray &, int)> &visit);

// Whether a live program holds the record open at fd.
bool heldByAnother(int fd);

// Creates a private file in the folder by a new name of the pattern, its
// "XXXXXX" replaced, and sets name. Owns none (-1) when it cannot.
Descriptor createIn(int folderFd, const QByteArray &pattern, QByteArray &name);

// The whole of a record, as far as a record can be long.
QByteArray readAll(int fd);

} // namespace sorvane::takeRecord
