#pragma once

#include <cstddef>
#include <cstdint>

// The sound that flows through a take, from the synthesiser to the sound
// server and into the take's file: interleaved 16-bit signed samples. One
// description, made with the request and handed to every stage, so that no
// stage assumes a rate or a channel count of its own.
struct AudioFormat
{
    int sampleRate = 44100;
    int channels = 2;

    static constexpr int bytesPerSample = 2;
    size_t bytesPerFrame() const { return size_t(channels) * bytesPerSample; }
    int64_t framesIn(int milliseconds) const { return int64_t(sampleRate) * milliseconds / 1000; }

    friend bool operator==(const AudioFormat &a, const AudioFormat &b)
    {
        return a.sampleRate == b.sampleRate && a.channels == b.channels;
    }
};
