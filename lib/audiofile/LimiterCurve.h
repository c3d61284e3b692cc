#pragma once

#include <cstdint>
#include <vector>

namespace sorvane {

// The gain of a look-ahead true-peak limiter over a whole sound, worked out
// from its true peaks block by block (TruePeakBlocks) before any of it is
// written: where gainDb would lift a block's true peak above ceilingDb, the
// gain comes down to hold it there.
//
// The curve is a point at the start of every block, joined by straight
// lines. Each point stays under what the blocks on either side of it (and
// their neighbours, so that the interpolator's reach is flat) allow; the
// gain comes down ahead of a peak over the look-ahead (two running means,
// an S-shaped fall of about 5 ms, that reaches its depth as the peak
// comes), holds, then rises back to unity with a release of 150 ms. Where
// no block needs it the gain is unity, exactly.
//
// The same curve scales every file of a take (the mix and its stems), so
// that they still add up.
class LimiterCurve
{
public:
    LimiterCurve(const std::vector<float> &blockPeaks, int blockFrames, double gainDb, double ceilingDb,
                 int sampleRate);

    // The limiter's gain at a frame (1 where it does not limit).
    double gainAt(int64_t frame) const;
    // Scales frames of interleaved floats, the first being firstFrame, by
    // the limiter's gain times staticGain.
    void apply(float *interleaved, int64_t frames, int channels, int64_t firstFrame, double staticGain) const;
    // How far it lowers the sound at most (dB, 0 or more).
    double deepestDb() const { return deepestDb_; }

private:
    int blockFrames_;
    std::vector<float> points_;
    double deepestDb_ = 0;
};

} // namespace sorvane
