#include "core/FileQuality.h"

#include <algorithm>

namespace sorvane {

namespace fileQuality {

namespace {

// Typical bit rates of stereo music at each step, for the labels alone.
constexpr int vorbisKbps[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
constexpr int lameVbrKbps[] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};

int clamped(int quality)
{
    return std::clamp(quality, lowest, highest);
}

int opusKbps(int quality)
{
    return 32 + 16 * quality;
}

} // namespace

int defaultFor(FileFormat format)
{
    switch (format) {
    case FileFormat::OggVorbis: return 4;
    case FileFormat::Opus: return 6;
    case FileFormat::Mp3: return 8;
    default: return formatDefault;
    }
}

int effective(FileFormat format, int chosen)
{
    if (!rowOf(format).lossy)
        return formatDefault;
    return chosen == formatDefault ? defaultFor(format) : clamped(chosen);
}

double compressionLevel(FileFormat format, int quality)
{
    quality = clamped(quality);
    switch (format) {
    case FileFormat::Opus:
        // libsndfile sets (1 − level) × 250 kbps + 6 kbps per channel.
        return 1.0 - (opusKbps(quality) * 1000.0 / 2.0 - 6000.0) / 250000.0;
    case FileFormat::Mp3:
        // libsndfile sets LAME's VBR quality to 10 × level, which LAME
        // takes below 10 only.
        return std::min(10.0 - quality, 9.999) / 10.0;
    default:
        // Vorbis quality is 1 − level.
        return 1.0 - quality / 10.0;
    }
}

bool isLibraryDefault(FileFormat format, int quality)
{
    return format == FileFormat::OggVorbis && quality == 4;
}

QString label(FileFormat format, int quality)
{
    quality = clamped(quality);
    switch (format) {
    case FileFormat::Opus:
        return QStringLiteral("%1 (%2 kbps)").arg(quality).arg(opusKbps(quality));
    case FileFormat::Mp3:
        return QStringLiteral("%1 (VBR V%2, 約 %3 kbps)")
            .arg(quality)
            .arg(std::min(10 - quality, 9))
            .arg(lameVbrKbps[std::min(10 - quality, 9)]);
    default:
        return QStringLiteral("%1 (約 %2 kbps)").arg(quality).arg(vorbisKbps[quality]);
    }
}

} // namespace fileQuality

} // namespace sorvane
