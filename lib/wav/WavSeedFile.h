#pragma once

#include <QByteArray>
#include <array>

// The fixed header written into every output file before its take: RIFF
// WAVE, PCM, 2 channels, 44100 Hz, 16 bits, an empty fact chunk and an empty
// data chunk. The recorder reads its format from it.
extern const std::array<unsigned char, 58> WavSeedHeader;

// Writes WavSeedHeader at the start of the file open at fd and cuts the file
// there. Throws UserError naming path (the file's name, for the message)
// and the system's reason when it cannot be written.
void writeSeedHeader(int fd, const QByteArray &path);

// Creates or empties the file at path and writes WavSeedHeader into it.
// Throws UserError naming the path and the system's reason when the file
// cannot be created, written or closed.
void writeSeedFile(const QByteArray &path);
