#pragma once

#include "core/FileFormats.h"

#include <QString>

namespace sorvane {

// How good, and how large, a lossy file is: one scale for the three lossy
// formats, from 0 (smallest file) to 10 (best sound), each step meaning
// what the format's own tools call it:
//   Ogg Vorbis  the Vorbis quality (oggenc -q): 4 ≈ 128 kbps, 6 ≈ 192 kbps
//   Opus        a target of 32 + 16 × quality kbps: 6 = 128 kbps, 10 = 192 kbps
//   MP3         variable bit rate, LAME's -V (10 − quality): 8 = V2 ≈ 190 kbps
// Lossless formats have no quality; they ignore it.
namespace fileQuality {

constexpr int lowest = 0;
constexpr int highest = 10;
constexpr int formatDefault = -1;   // the format's own default below

// The quality a take in format is encoded at: chosen, or the format's
// default for formatDefault (Vorbis 4, libsndfile's own, so that Ogg files
// are made as they always were; Opus 6; MP3 8).
int effective(FileFormat format, int chosen);
int defaultFor(FileFormat format);

// libsndfile's compression level (0 best to 1 smallest) for a quality.
double compressionLevel(FileFormat format, int quality);
// Whether the quality is libsndfile's own default for the format, which is
// then left unset: the file comes out byte for byte as it always has.
bool isLibraryDefault(FileFormat format, int quality);

// As the settings dialog offers it: "8 (VBR V2, 約 190 kbps)".
QString label(FileFormat format, int quality);

} // namespace fileQuality

} // namespace sorvane
