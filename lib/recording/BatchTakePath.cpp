#include "recording/BatchTakePath.h"

QByteArray batchTakePath(const QByteArray &chosenPath, int index)
{
    const QByteArray number = index < 10 ? QByteArray("0") + QByteArray::number(index)
                                         : QByteArray::number(index);
    const qsizetype nameStart = chosenPath.lastIndexOf('/') + 1;
    qsizetype at = qMax(nameStart, chosenPath.size() - 4);
    // Continuation bytes of a multi-byte character look like 10xxxxxx; the
    // byte after a '/' never is one, so this stays within the name.
    while (at > nameStart && (static_cast<unsigned char>(chosenPath[at]) & 0xC0) == 0x80)
        --at;
    QByteArray path = chosenPath;
    return path.insert(at, number);
}
