/*
 * Builds a RIFF MIDI file in memory from nested chunks, each with a four-character tag, a
 * little-endian size and its data.
 */
#include "RiffMidiWriter.h"

#include <QtEndian>

namespace sorvane {

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *tag, const QByteArray &data)
{
    QByteArray bytes = QByteArray(tag, 4) + le32(quint32(data.size())) + data;
    // Chunks start at even offsets, but the pad byte is not counted in the size: 3 bytes of data
    // give a size of 3 and 12 bytes in all.
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

} // namespace

QByteArray riffMidi(const QByteArray &midi, const QByteArray &bank, int bankOffset)
{
    QByteArray body = QByteArray("RMID") + chunk("data", midi);
    QByteArray info = QByteArray("INFO") + chunk("INAM", QByteArray("Sorvane test\0\0", 14));
    if (bankOffset >= 0)
        info += chunk("DBNK", QByteArray(1, char(bankOffset)) + QByteArray(1, '\0'));
    body += chunk("LIST", info);
    // The bank is a whole RIFF file with a header of its own, so it goes in unwrapped and needs
    // only the padding.
    body += bank;
    if (bank.size() % 2)
        body += '\0';
    return chunk("RIFF", body);
}

} // namespace sorvane
