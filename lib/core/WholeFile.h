#pragma once

#include <QByteArray>

namespace sorvane {

// A small file read whole, safely: a FIFO or a device under the name cannot
// hold the open or the read, only a regular file is read, and never more
// than maxBytes of it. A file that shrinks while it is read gives what it
// had.
struct WholeFile
{
    enum class Problem {
        None,
        System,         // error holds the errno value (EISDIR for a folder)
        NotRegular,     // a FIFO, a device, a socket
        TooLarge,       // more than maxBytes
    };
    Problem problem = Problem::None;
    int error = 0;
    QByteArray bytes;
};

WholeFile readWholeFile(const QByteArray &path, qint64 maxBytes);

} // namespace sorvane
