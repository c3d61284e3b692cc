/*
 * Measures sound as it streams past: each block runs through one loop for the sample peak and
 * full-scale count, then goes to libebur128, which keeps what the gated loudness needs. Both
 * readings cover everything added so far, so they describe a whole take only after its last block.
 */
#include "audiofile/LoudnessMeter.h"

#include "core/UserError.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <QCoreApplication>

namespace sorvane {

struct LoudnessMeter::State
{
    ebur128_state *handle = nullptr;
    explicit State(ebur128_state *h) : handle(h) {}
    ~State() { ebur128_destroy(&handle); }
};

LoudnessMeter::LoudnessMeter(int channels, int sampleRate)
{
    // The signs are checked before the casts, which would turn a negative count or rate into a
    // huge one.
    ebur128_state *handle = channels > 0 && sampleRate > 0
        ? ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I)
        : nullptr;
    if (!handle)
        throw UserError(QCoreApplication::translate("LoudnessMeter", "音量を測れません（%1 チャンネル、%2 Hz）。")
                            .arg(channels).arg(sampleRate));
    state_ = std::make_unique<State>(handle);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float *interleaved, size_t frames)
{
    if (frames == 0)
        return;
    const size_t samples = frames * state_->handle->channels;
    for (size_t i = 0; i < samples; ++i) {
        const float magnitude = std::fabs(interleaved[i]);
        if (magnitude > peak_)
            peak_ = magnitude;
        // Exactly 1.0 counts too, and a stereo frame over in both channels counts twice.
        if (magnitude >= 1.0f)
            ++clipped_;
    }
    ebur128_add_frames_float(state_->handle, interleaved, frames);
}

double LoudnessMeter::integratedLoudness() const
{
    double loudness = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global(state_->handle, &loudness) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return loudness;
}

double LoudnessMeter::samplePeakDb() const
{
    if (peak_ <= 0.0f)
        return -std::numeric_limits<double>::infinity();
    // A peak of 0.5 gives about -6.02 dBFS.
    return 20.0 * std::log10(double(peak_));
}

} // namespace sorvane
