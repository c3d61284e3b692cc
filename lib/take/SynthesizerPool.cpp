/*
 * Lends synthesisers out through leases and takes each back when its lease is destroyed, so that a
 * later take finds it with its soundfonts loaded.
 */
#include "take/SynthesizerPool.h"

#include "synth/Synthesizer.h"

namespace sorvane {

SynthesizerPool::SynthesizerPool(QList<QByteArray> soundFontPaths, int sampleRate)
    : soundFontPaths_(std::move(soundFontPaths)), sampleRate_(sampleRate)
{
}

SynthesizerPool::~SynthesizerPool() = default;

SynthesizerPool::Lease::Lease(std::shared_ptr<SynthesizerPool> pool, std::unique_ptr<Synthesizer> synthesizer)
    : pool_(std::move(pool)), synthesizer_(std::move(synthesizer))
{
}

SynthesizerPool::Lease::~Lease()
{
    std::lock_guard<std::mutex> lock(pool_->mutex_);
    pool_->free_.push_back(std::move(synthesizer_));
}

// The lock covers only the free list. A new synthesiser is made after it is released, so slow
// loading holds up no other lease; if making one throws, the pool is unchanged.
std::unique_ptr<SynthesizerPool::Lease> SynthesizerPool::lease()
{
    std::unique_ptr<Synthesizer> synthesizer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            synthesizer = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (!synthesizer)
        synthesizer = std::make_unique<Synthesizer>(soundFontPaths_, sampleRate_);
    return std::make_unique<Lease>(shared_from_this(), std::move(synthesizer));
}

} // namespace sorvane
