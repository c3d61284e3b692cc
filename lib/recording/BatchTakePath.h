#pragma once

#include <QByteArray>

namespace sorvane {

// The WAV path of take index of a batch: the take's number ("00" to "09",
// then "10", "11", …) inserted directly before the last four bytes of the
// chosen path, so before ".wav" (or ".ogg") in a name that ends so; before
// ".flac" in a name that ends so. The number always goes
// into the file's name: when the name after the last '/' is shorter than
// four bytes, at the start of that name. It never goes inside a UTF-8
// character: if the position falls within one, the number goes before it.
QByteArray batchTakePath(const QByteArray &chosenPath, int index);

} // namespace sorvane
