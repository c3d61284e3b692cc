#pragma once

#include <QByteArray>
#include <array>

// The fixed header written into every output file before its take: RIFF
// WAVE, PCM, 2 channels, 44100 Hz, 16 bits, an empty fact chunk and an empty
// data chunk. The recorder reads its format from it.
extern const std::array<unsigned char, 58> WavSeedHeader;

// Replaces the file at path, or creates it, with one that holds WavSeedHeader
// and nothing else. Throws UserError naming the path and the system's reason
// when that fails; the file at path is then left as it was.
void writeSeedFile(const QByteArray &path);
