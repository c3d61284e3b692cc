#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sorvane {

// What a take's sound measures: its integrated loudness (EBU R128, ITU-R
// BS.1770: K-weighted, gated), its highest sample and how many samples
// reached full scale. Fed interleaved float blocks, full scale 1.0, in the
// order they are written; owns one libebur128 state, made in the
// constructor (a UserError when libebur128 refuses the channels or rate).
//
// Not shared between threads: the thread that feeds it reads it.
class LoudnessMeter
{
public:
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    void add(const float *interleaved, size_t frames);

    // LUFS; -infinity when nothing rose above the gate (silence, or less
    // than one 400 ms block of sound).
    double integratedLoudness() const;
    // dBFS of the highest |sample|; -infinity for digital silence.
    double samplePeakDb() const;
    // Samples (not frames) with |x| >= 1.0: those an integer file clips.
    int64_t clippedSamples() const { return clipped_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    float peak_ = 0.0f;
    int64_t clipped_ = 0;
};

} // namespace sorvane
