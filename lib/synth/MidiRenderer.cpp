#include "synth/MidiRenderer.h"

#include "synth/Synthesizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int16_t toSample(float value)
{
    const float scaled = std::nearbyint(value * 32768.0f);
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int16_t(scaled);
}

} // namespace

MidiRenderer::MidiRenderer(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence)
    : synthesizer_(synthesizer), sequence_(std::move(sequence)), rate_(synthesizer.sampleRate()),
      left_(size_t(blockFrames)), right_(size_t(blockFrames))
{
    synthesizer_.reset();
}

int64_t MidiRenderer::atRate(int64_t sequenceFrame, int rate)
{
    if (rate == sampleRate)
        return sequenceFrame;
    // Frames of a sequence are below 2^40 (hours of music), rates below
    // 2^18: the product cannot overflow.
    return (sequenceFrame * rate + sampleRate / 2) / sampleRate;
}

void MidiRenderer::renderBlock(int16_t *out, float *floatOut)
{
    // The block is rendered in pieces that end where events fall, each
    // event sent between two pieces.
    const std::vector<MidiEvent> &events = sequence_->events;
    const int64_t blockEnd = framesRendered_ + blockFrames;
    int done = 0;
    while (nextEvent_ < events.size() && atRate(events[nextEvent_].frame, rate_) < blockEnd) {
        const MidiEvent &event = events[nextEvent_++];
        const int at = int(std::max<int64_t>(atRate(event.frame, rate_) - framesRendered_, 0));
        if (at > done) {
            synthesizer_.render(left_.data() + done, right_.data() + done, at - done);
            done = at;
        }
        if (event.status == 0xF0) {
            const MidiSequence::Payload payload = sequence_->sysexData(event);
            synthesizer_.sendSysex(payload.data, payload.size);
        } else {
            synthesizer_.sendChannelMessage(event.status, event.data1, event.data2);
        }
    }
    if (done < blockFrames)
        synthesizer_.render(left_.data() + done, right_.data() + done, blockFrames - done);

    // Quiet frames count only once the last event has been sent.
    const bool allSent = nextEvent_ == events.size();
    const int64_t lastEventFrame = events.empty() ? 0 : atRate(events.back().frame, rate_);
    for (int i = 0; i < blockFrames; ++i) {
        out[2 * i] = toSample(left_[size_t(i)]);
        out[2 * i + 1] = toSample(right_[size_t(i)]);
        if (floatOut) {
            floatOut[2 * i] = left_[size_t(i)];
            floatOut[2 * i + 1] = right_[size_t(i)];
        }
        if (!allSent || framesRendered_ + i < lastEventFrame)
            continue;
        const bool quiet = std::abs(out[2 * i]) <= silenceLevel && std::abs(out[2 * i + 1]) <= silenceLevel;
        quietFrames_ = quiet ? quietFrames_ + 1 : 0;
    }
    framesRendered_ = blockEnd;

    // The music lasts at least as long as the file says, rests included.
    if (allSent && framesRendered_ >= atRate(sequence_->endOfTrackFrame, rate_)
        && (quietFrames_ >= int64_t(silenceToEndSeconds * rate_)
            || framesRendered_ - lastEventFrame >= int64_t(maxTailSeconds * rate_)))
        finished_ = true;
}
