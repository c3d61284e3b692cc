/*
 * Builds a complete SoundFont in memory with one preset, one instrument and one looped sample, a
 * sine or a square wave. The sample is stored as plain 16-bit frames or as an Ogg Vorbis stream,
 * and that choice also decides the units of its start and end points, its type flag and the file
 * version. The small helpers write little-endian fields and padded RIFF chunks, which
 * tinySoundFont nests into the INFO, sdta and pdta lists.
 */
#include "SoundFontWriter.h"

#include <QtEndian>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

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
    // The pad byte keeps the next chunk at an even offset and is left out of the size. Compressed
    // samples can have an odd length, so this case does occur.
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

// A name field of 20 bytes, padded with NULs.
QByteArray name20(const QByteArray &name)
{
    // Cutting at 19 leaves room for at least one NUL: a name of 25 characters keeps its first 19.
    QByteArray field = name.left(19);
    field.resize(20, '\0');
    return field;
}

QByteArray generator(int operation, int amount)
{
    return le16(quint16(operation)) + le16(quint16(amount));
}

constexpr int sampleRate = 44100;
constexpr int period = 100;         // 441 Hz
constexpr int periods = 40;
// A whole number of periods, 4000 frames, so the loop from the last frame back to the first has no
// jump in phase.
constexpr int frames = period * periods;

std::vector<short> wave(bool square)
{
    std::vector<short> samples(frames);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * (i % period) / period;
        const double value = square ? (i % period < period / 2 ? 0.5 : -0.5) : 0.5 * std::sin(phase);
        samples[size_t(i)] = short(std::lround(value * 32767));
    }
    return samples;
}

// An Ogg Vorbis stream written by libsndfile into memory.
struct MemoryFile
{
    QByteArray bytes;
    sf_count_t position = 0;
};

// libsndfile reaches the memory file through callbacks, which capture nothing and get it back from
// the user pointer. Returns an empty array if the encoder cannot be opened.
QByteArray oggVorbis(const std::vector<short> &samples)
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *user) -> sf_count_t { return static_cast<MemoryFile *>(user)->bytes.size(); };
    io.seek = [](sf_count_t offset, int whence, void *user) -> sf_count_t {
        auto *file = static_cast<MemoryFile *>(user);
        file->position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file->position + offset
                                                                          : file->bytes.size() + offset;
        return file->position;
    };
    io.read = [](void *buffer, sf_count_t count, void *user) -> sf_count_t {
        auto *file = static_cast<MemoryFile *>(user);
        // The position may lie beyond the end after a seek, so the count is held at 0 or more.
        const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, file->bytes.size() - file->position));
        std::memcpy(buffer, file->bytes.constData() + file->position, size_t(n));
        file->position += n;
        return n;
    };
    io.write = [](const void *buffer, sf_count_t count, void *user) -> sf_count_t {
        auto *file = static_cast<MemoryFile *>(user);
        // Grows only when the write passes the end, since a write after a seek back must overwrite
        // bytes and keep those behind it.
        if (file->position + count > file->bytes.size())
            file->bytes.resize(qsizetype(file->position + count));
        std::memcpy(file->bytes.data() + file->position, buffer, size_t(count));
        file->position += count;
        return count;
    };
    io.tell = [](void *user) -> sf_count_t { return static_cast<MemoryFile *>(user)->position; };
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE *sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sound)
        return {};
    sf_write_short(sound, samples.data(), sf_count_t(samples.size()));
    // Closing flushes what the encoder still holds, so the bytes are complete only after this.
    sf_close(sound);
    return file.bytes;
}

} // namespace

QByteArray tinySoundFont(const SoundFontPreset &preset, SampleCoding coding)
{
    const std::vector<short> samples = wave(preset.square);
    QByteArray sampleData;
    quint32 start = 0, end = 0, loopStart = 0, loopEnd = 0;
    quint16 sampleType = 1;     // mono
    if (coding == SampleCoding::Pcm16) {
        // Every sample is followed by 46 zero frames; its points count
        // frames from the start of the chunk.
        for (short sample : samples)
            sampleData += le16(quint16(sample));
        sampleData += QByteArray(46 * 2, '\0');
        end = frames;
        loopEnd = frames;
    } else {
        // Compressed: the start and end are bytes of the chunk, the loop's
        // points frames of the decoded sample.
        sampleData = oggVorbis(samples);
        end = quint32(sampleData.size());
        loopEnd = frames;
        // Flag 0x10 marks the sample as compressed; together with mono the type becomes 0x11.
        sampleType |= 0x10;
    }
    // OggVorbis gives file version 3.1, anything else 2.1. This is tested apart from the branch
    // above, so a new coding needs both places looked at.
    const bool sf3 = coding == SampleCoding::OggVorbis;
    const QByteArray info = list("INFO", chunk("ifil", le16(sf3 ? 3 : 2) + le16(sf3 ? 1 : 1))
                                             + chunk("isng", QByteArray("EMU8000\0", 8))
                                             + chunk("INAM", QByteArray("Sorvane test\0\0", 14)));
    const QByteArray sdta = list("sdta", chunk("smpl", sampleData));
    const QByteArray terminalModulator(10, '\0');
    // The tables refer to each other by index, and a terminal record closes the range of the one
    // before it. The preset's bag runs from generator 0 to 1, which is generator 41 naming
    // instrument 0. The instrument's bag runs from 0 to 2: 54 turns looping on and 53 names sample
    // 0, which has to come last in its zone. Adding a generator means raising the end index in
    // pbag or ibag. The sample's root key is 69, so that key plays the wave at its own 441 Hz.
    const QByteArray pdta = list(
        "pdta",
        chunk("phdr", name20(preset.name) + le16(quint16(preset.program)) + le16(quint16(preset.bank)) + le16(0)
                          + le32(0) + le32(0) + le32(0)
                          + name20("EOP") + le16(0) + le16(0) + le16(1) + le32(0) + le32(0) + le32(0))
            + chunk("pbag", le16(0) + le16(0) + le16(1) + le16(0))
            + chunk("pmod", terminalModulator)
            + chunk("pgen", generator(41, 0) + generator(0, 0))
            + chunk("inst", name20(preset.name) + le16(0) + name20("EOI") + le16(1))
            + chunk("ibag", le16(0) + le16(0) + le16(2) + le16(0))
            + chunk("imod", terminalModulator)
            + chunk("igen", generator(54, 1) + generator(53, 0) + generator(0, 0))
            + chunk("shdr", name20(preset.name) + le32(start) + le32(end) + le32(loopStart) + le32(loopEnd)
                                + le32(sampleRate) + QByteArray(1, char(69)) + QByteArray(1, '\0') + le16(0)
                                + le16(sampleType)
                                + name20("EOS") + QByteArray(26, '\0')));
    return chunk("RIFF", QByteArray("sfbk") + info + sdta + pdta);
}

} // namespace sorvane
