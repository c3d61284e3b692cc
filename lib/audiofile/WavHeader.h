#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvane {

// The recording format that a WAV file's header describes.
struct WavFormat
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
};

struct WavHeaderResult
{
    std::optional<WavFormat> format;
    QString problem;    // Japanese phrase; empty when format is set
};

// Reads the RIFF WAVE header at the start of a file (the first few hundred
// bytes are enough) and finds its format chunk. Only looks at the header; the
// data chunk may be empty or absent.
WavHeaderResult readWavHeader(const QByteArray &bytes);

} // namespace sorvane
