#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sorvane {

// The one place where floats (full scale 1.0) become integer samples and
// back. Rounded to the nearest step, never truncated, and clipped at full
// scale: a value of 1.0 or more is the largest sample, not a wrap-around.
// Reading a sample back (sample / 2^(bits-1)) gives the float it came from
// to within half a step, as libsndfile reads integer files.

inline int16_t toInt16(float value)
{
    const float scaled = std::nearbyint(value * 32768.0f);
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(scaled);
}

// A 24-bit sample in the low 24 bits of the result.
inline int32_t toInt24(float value)
{
    const double scaled = std::nearbyint(double(value) * 8388608.0);
    if (scaled >= 8388607.0)
        return 8388607;
    if (scaled <= -8388608.0)
        return -8388608;
    return int32_t(scaled);
}

inline float fromInt16(int16_t sample)
{
    return float(sample) / 32768.0f;
}

inline void toInt16(const float *from, int16_t *to, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        to[i] = toInt16(from[i]);
}

inline void fromInt16(const int16_t *from, float *to, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        to[i] = fromInt16(from[i]);
}

} // namespace sorvane
