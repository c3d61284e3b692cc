#pragma once

#include <QByteArray>

// The WAV path of take index of a batch: the take's number ("00" to "09",
// then "10", "11", …) inserted directly before the last four bytes of the
// chosen path (at the start when it is shorter), and never inside a UTF-8
// character: if that position falls within one, the number goes before it.
QByteArray batchTakePath(const QByteArray &chosenPath, int index);
