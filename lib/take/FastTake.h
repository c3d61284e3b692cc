#pragma once

#include "core/JoiningThread.h"
#include "take/OutputEnding.h"
#include "take/SynthesizerPool.h"
#include "take/Take.h"
#include "take/TakeParts.h"

#include <atomic>

namespace sorvane {

class LoudnessMeter;
class MidiRenderer;
class TakeOutputs;

// A fast conversion: the synthesiser renders the music as fast as the
// machine allows, nothing is played, and the blocks go straight into the
// take's file, the same blocks and end as a take from the synthesiser in
// real time: the same file. One thread of its own renders and writes;
// it reports only through the queued finished().
class FastTake : public Take
{
public:
    FastTake(std::unique_ptr<SynthesizerPool::Lease> synthesizer, TakeRequest request);
    ~FastTake() override;

    void start() override;
    // Leaves no file: the conversion is dropped and the target kept as it was.
    void stopAndSave() override;
    Progress progress() const override;

private:
    void convert();

    std::unique_ptr<SynthesizerPool::Lease> synthesizer_;
    TakeRequest request_;
    TakeParts parts_;
    int64_t framesExpected_ = 0;
    std::atomic<int64_t> framesDone_{0};
    std::atomic<bool> stopRequested_{false};
    bool reported_ = false;         // by the thread; read once it is joined
    JoiningThread thread_;
};

} // namespace sorvane
