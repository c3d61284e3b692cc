#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane {

// The true peak (ITU-R BS.1770: the signal 4× oversampled, so that the peaks
// between two samples count) of a sound, block by block: the highest
// |value| of any channel within each block of blockFrames frames, full
// scale 1.0. A peak between the last frame of a block and the first of the
// next counts for the earlier block.
//
// Fed interleaved float blocks in order, then finish() once; several
// sounds of the same length (the files of one take) can be merged into one
// measure, each block the highest of theirs. Not shared between threads.
class TruePeakBlocks
{
public:
    static constexpr int blockFrames = 32;

    explicit TruePeakBlocks(int channels);

    void add(const float *interleaved, size_t frames);
    // Feeds the silence after the end, through which the last frames'
    // peaks come out.
    void finish();
    // Each block the higher of this one's and other's.
    void merge(const TruePeakBlocks &other);

    const std::vector<float> &peaks() const { return peaks_; }
    // The highest of them all.
    float highest() const;

private:
    void addFrame(const float *frame);

    int channels_;
    // The last frames of every channel, oldest first, as the interpolator
    // reaches over them: a ring of historyFrames per channel.
    std::vector<float> history_;
    size_t newest_ = 0;
    int64_t framesIn_ = 0;
    std::vector<float> peaks_;
};

} // namespace sorvane
