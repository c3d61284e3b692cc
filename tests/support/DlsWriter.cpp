/*
 * Builds a complete DLS file in memory from the inside out: little-endian numbers go into tagged
 * chunks, chunks into lists, and everything into one RIFF chunk. chunk() takes the size from the
 * data it is given, so an inner part must be finished before the part around it. The wave and the
 * region carry the same sampleInfo(), whose loop length has to match the number of samples that
 * tinyDls() makes.
 */
#include "DlsWriter.h"

#include <QtEndian>
#include <cmath>

namespace sorvane {

namespace {

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *tag, const QByteArray &data)
{
    QByteArray bytes = QByteArray(tag, 4) + le32(quint32(data.size())) + data;
    // Chunks start at even offsets, so odd data gets a zero byte that the size leaves out: for 13
    // bytes the size says 13 and 14 follow.
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

constexpr int sampleRate = 44100;
constexpr int period = 100;         // 441 Hz
// Whole periods, 2000 samples in all, let the loop's end meet its start without a jump.
constexpr int periods = 20;

// The unity note, no tuning or attenuation, the whole wave looped.
QByteArray sampleInfo()
{
    return chunk("wsmp", le32(20) + le16(69) + le16(0) + le32(0) + le32(0) + le32(1)
                             + le32(16) + le32(0) + le32(0) + le32(period * periods));
}

} // namespace

QByteArray tinyDls(const DlsInstrument &instrument)
{
    QByteArray samples;
    for (int i = 0; i < period * periods; ++i) {
        const double phase = 2 * M_PI * (i % period) / period;
        const double value = instrument.square ? (i % period < period / 2 ? 0.5 : -0.5) : 0.5 * std::sin(phase);
        samples += le16(quint16(qint16(std::lround(value * 32767))));
    }
    const QByteArray format = le16(1) + le16(1) + le32(sampleRate) + le32(sampleRate * 2) + le16(2) + le16(16);
    const QByteArray wave = list("wave", chunk("fmt ", format) + sampleInfo() + chunk("data", samples));

    const QByteArray region = list("rgn ", chunk("rgnh", le16(0) + le16(127) + le16(0) + le16(127) + le16(0) + le16(0))
                                               + sampleInfo()
                                               + chunk("wlnk", le16(0) + le16(0) + le32(1) + le32(0)));
    // The bank number sits in bits 8 to 14 and the drum flag in bit 31: bank 1 gives 0x100, or
    // 0x80000100 for drums. The mask keeps a larger number out of the other bits.
    const quint32 bank = quint32(instrument.bank & 0x7F) << 8 | (instrument.drums ? 0x80000000u : 0u);
    const QByteArray header = chunk("insh", le32(1) + le32(bank) + le32(quint32(instrument.program)));
    const QByteArray instrumentList = list("lins", list("ins ", header + list("lrgn", region)
                                                                    + list("INFO", chunk("INAM", instrument.name + '\0'))));
    const QByteArray body = QByteArray("DLS ") + chunk("colh", le32(1)) + chunk("vers", le32(0x00010000) + le32(0))
                            + instrumentList + chunk("ptbl", le32(8) + le32(1) + le32(0)) + list("wvpl", wave)
                            + list("INFO", chunk("INAM", QByteArray("Sorvane test\0", 13)));
    return chunk("RIFF", body);
}

} // namespace sorvane
