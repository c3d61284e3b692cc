#include "recording/BatchTakePath.h"

namespace sorvane {

QByteArray batchTakePath(const QByteArray &chosenPath, int index)
{
    const QByteArray number = index < 10 ? QByteArray("0") + QByteArray::number(index)
                                         : QByteArray::number(index);
    const qsizetype nameStart = chosenPath.lastIndexOf('/') + 1;
    // The number goes before a name's four last bytes, its ".wav" or
    // ".ogg"; a ".flac" is one byte longer.
    const qsizetype before = chosenPath.toLower().endsWith(".flac") ? 5 : 4;
    qsizetype at = qMax(nameStart, chosenPath.size() - before);
    // Continuation bytes of a multi-byte character look like 10xxxxxx; the
    // byte after a '/' never is one, so this stays within the name.
    while (at > nameStart && (static_cast<unsigned char>(chosenPath[at]) & 0xC0) == 0x80)
        --at;
    QByteArray path = chosenPath;
    return path.insert(at, number);
}

} // namespace sorvane
