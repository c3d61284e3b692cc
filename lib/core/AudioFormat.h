#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane {

// How one sample is stored: in a file, on its way to the sound server, or
// between the threads of a take.
enum class SampleFormat {
    Int16,      // signed 16-bit
    Int24,      // signed 24-bit, carried in the top bits of 32 on the way in
    Float32,    // full scale at 1.0, as the synthesiser renders it
};

// The sound of a take at one stage: its rate, its channels and how its
// samples are stored. The synthesiser renders Float32; each file keeps the
// sample format of its own kind (see FileFormats.h), and the conversion is
// made once, where the file is written.
struct AudioFormat
{
    int sampleRate = 44100;
    int channels = 2;
    SampleFormat sampleFormat = SampleFormat::Float32;

    int bytesPerSample() const { return sampleFormat == SampleFormat::Int16 ? 2 : 4; }
    size_t bytesPerFrame() const { return size_t(channels) * size_t(bytesPerSample()); }
    int64_t framesIn(int milliseconds) const { return int64_t(sampleRate) * milliseconds / 1000; }

    friend bool operator==(const AudioFormat &a, const AudioFormat &b)
    {
        return a.sampleRate == b.sampleRate && a.channels == b.channels && a.sampleFormat == b.sampleFormat;
    }
};

} // namespace sorvane
