#pragma once

#include <QByteArray>
#include <array>

namespace sorvane {

// The fixed header written into every output file before its take: RIFF
// WAVE, PCM, 2 channels, 44100 Hz, 16 bits, an empty fact chunk and an empty
// data chunk. Every take's temporary file begins with it, before the take's
// own format is written over it.
extern const std::array<unsigned char, 58> WavSeedHeader;

// Writes WavSeedHeader at the start of the file open at fd and cuts the file
// there. Throws UserError naming path (the file's name, for the message)
// and the system's reason when it cannot be written.
void writeSeedHeader(int fd, const QByteArray &path);

} // namespace sorvane
