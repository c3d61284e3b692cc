#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace sorvane {

// A WAV file as libsndfile reads it, for checking what a take recorded.
struct WavContents
{
    bool valid = false;
    QString error;
    int format = 0;         // libsndfile's major|minor format
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;   // interleaved

    int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0.0; }
};

WavContents readWav(const QString &path);

// Any file libsndfile reads, as floats (full scale 1.0).
struct FloatSound
{
    bool valid = false;
    int format = 0;         // libsndfile's major|minor format
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
    std::vector<float> samples;     // interleaved
};

FloatSound readFloats(const QString &path);

// First and last frame whose level on any channel exceeds threshold (in LSB);
// -1 when there is none.
int64_t firstSoundFrame(const WavContents &wav, int threshold = 64);
int64_t lastSoundFrame(const WavContents &wav, int threshold = 64);

// Runs of at least minFrames frames of digital silence (every channel 0)
// that lie strictly between from and to.
int silentRunsBetween(const WavContents &wav, int64_t from, int64_t to, int minFrames = 32);

// The strongest frequency between 50 and 4000 Hz over frames [from, from + count),
// to within 1 Hz.
double dominantFrequency(const WavContents &wav, int64_t from, int64_t count);

} // namespace sorvane
