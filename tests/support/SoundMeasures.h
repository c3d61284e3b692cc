#pragma once

// The peak and the loudness of a file read back (see WavAnalysis.h).

#include "support/WavAnalysis.h"
#include "audiofile/LoudnessMeter.h"

#include <cmath>
#include <vector>

namespace sorvane {

// The highest magnitude of the samples, full scale 1.0.
inline double peakOf(const std::vector<float> &samples)
{
    double peak = 0;
    for (float s : samples)
        peak = std::max(peak, double(std::fabs(s)));
    return peak;
}

// The file's integrated loudness, in LUFS.
inline double loudnessOf(const FloatSound &file)
{
    LoudnessMeter meter(file.channels, file.sampleRate);
    meter.add(file.samples.data(), size_t(file.frames));
    return meter.integratedLoudness();
}

} // namespace sorvane
