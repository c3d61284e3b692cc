#include "synth/MidiRenderer.h"

#include "core/SampleConversion.h"
#include "synth/Synthesizer.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <numeric>

namespace sorvane {

namespace {

// How often, in events sent at one instant, a wish to stop is looked at.
constexpr size_t eventsBetweenStopChecks = 1024;

} // namespace

MidiRenderer::MidiRenderer(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence,
                           const SoundSettings &sound, uint16_t separateChannels)
    : synthesizer_(synthesizer), sequence_(std::move(sequence)), rate_(synthesizer.sampleRate()),
      sequenceRate_(sequence_->sampleRate), separateChannels_(separateChannels),
      parts_(sound.parts, *sequence_), renderedApart_(separateChannels | parts_.mixedChannels()),
      planes_(1 + std::bitset<16>(separateChannels).count()), left_(size_t(blockFrames)), right_(size_t(blockFrames)),
      chorusOn_(sound.chorus && sound.chorusAmount > 0)
{
    SynthesizerSetup setup = setupFor(sound, *sequence_);
    setup.separateChannels = renderedApart_;
    synthesizer_.reset(setup);
    parts_.holdInstruments(synthesizer_);
    if (renderedApart_ != 0) {
        channelBuffers_.resize(size_t(2 * Synthesizer::midiChannels) * size_t(blockFrames));
        channelPointers_.resize(size_t(2 * Synthesizer::midiChannels));
    }
    readPresets();
}

// Renders the frames from to to of the block in progress.
void MidiRenderer::renderPiece(int from, int to)
{
    if (renderedApart_ == 0) {
        synthesizer_.render(left_.data() + from, right_.data() + from, to - from);
        return;
    }
    // A channel apart from the others plays a note; the rest play none, or
    // are not heard, and so render nothing: FluidSynth skips what has no
    // buffer.
    for (size_t i = 0; i < channelPointers_.size(); ++i)
        channelPointers_[i] = renderedApart_ & (1u << (i / 2))
                                  ? channelBuffers_.data() + i * size_t(blockFrames) + size_t(from)
                                  : nullptr;
    synthesizer_.renderChannels(channelPointers_.data(), to - from);
}

// Separate channels: the mix into left_ and right_, and each separate
// channel as its own plane after the mix's.
void MidiRenderer::mixChannels(float *out)
{
    const size_t frames = size_t(blockFrames);
    float *left = left_.data();
    float *right = right_.data();
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    size_t plane = 1;
    for (int channel = 0; channel < Synthesizer::midiChannels; ++channel) {
        if (!(renderedApart_ & (1u << channel)))
            continue;
        float *channelLeft = channelBuffers_.data() + size_t(2 * channel) * frames;
        float *channelRight = channelLeft + frames;
        parts_.applyGain(channel, channelLeft, channelRight, frames);
        for (size_t i = 0; i < frames; ++i) {
            left[i] += channelLeft[i];
            right[i] += channelRight[i];
        }
        if (!(separateChannels_ & (1u << channel)))
            continue;
        float *stem = out + plane++ * frames * channels;
        for (size_t i = 0; i < frames; ++i) {
            stem[2 * i] = channelLeft[i];
            stem[2 * i + 1] = channelRight[i];
        }
    }
}

void MidiRenderer::readPresets()
{
    for (int channel = 0; channel < midiChannels; ++channel)
        unjudgedPresets_[size_t(channel)] = synthesizer_.channelPreset(channel);
}

void MidiRenderer::notePreset(int channel)
{
    const Synthesizer::ChannelPreset preset = *unjudgedPresets_[size_t(channel)];
    unjudgedPresets_[size_t(channel)].reset();
    if (!preset.substituted()) {
        anyNotePlayed_ = true;
        return;
    }
    MissingPreset missing{preset.bank, preset.program, std::nullopt};
    if (preset.found) {
        anyNotePlayed_ = true;
        missing.playedInstead = MissingPreset::Played{preset.playedBank, preset.playedProgram, preset.playedName};
    }
    if (std::find(missingPresets_.begin(), missingPresets_.end(), missing) == missingPresets_.end())
        missingPresets_.push_back(std::move(missing));
}

void MidiRenderer::send(const MidiEvent &event)
{
    if (event.status == 0xF0) {
        const MidiSequence::Payload payload = sequence_->sysexData(event);
        synthesizer_.sendSysex(payload.data, payload.size);
        parts_.holdInstruments(synthesizer_);
        readPresets();
        return;
    }
    const int channel = event.status & 0x0F;
    const int kind = event.status & 0xF0;
    if (kind == 0x90 && event.data2 > 0) {
        if (unjudgedPresets_[size_t(channel)])
            notePreset(channel);
        if (synthesizer_.activeVoices() >= synthesizer_.polyphony())
            ++notesBeyondPolyphony_;
    }
    parts_.send(synthesizer_, event.status, event.data1, event.data2);
    if (kind == 0xC0)
        unjudgedPresets_[size_t(channel)] = synthesizer_.channelPreset(channel);
}

int64_t MidiRenderer::atRate(int64_t frame, int sequenceRate, int rate)
{
    if (rate == sequenceRate)
        return frame;
    // Frames of a sequence are below 2^40 (hours of music), rates below
    // 2^18: the product cannot overflow.
    return (frame * rate + sequenceRate / 2) / sequenceRate;
}

// Renders the next frames frames (at most a block) into left_ and right_
// (and the planes of out, with separate channels). False when stop came.
bool MidiRenderer::renderFrames(float *out, int frames, const std::atomic<bool> *stop)
{
    auto atRate = [this](int64_t frame) { return MidiRenderer::atRate(frame, sequenceRate_, rate_); };
    // The block is rendered in pieces that end where events fall, each
    // event sent between two pieces.
    const std::vector<MidiEvent> &events = sequence_->events;
    const int64_t blockEnd = framesRendered_ + frames;
    int done = 0;
    if (renderedApart_ != 0)
        std::fill(channelBuffers_.begin(), channelBuffers_.end(), 0.0f);
    for (size_t sent = 0; nextEvent_ < events.size() && atRate(events[nextEvent_].frame) < blockEnd; ++sent) {
        if (stop && sent % eventsBetweenStopChecks == eventsBetweenStopChecks - 1 && *stop)
            return false;
        const MidiEvent &event = events[nextEvent_++];
        const int at = int(std::max<int64_t>(atRate(event.frame) - framesRendered_, 0));
        if (at > done) {
            renderPiece(done, at);
            done = at;
        }
        send(event);
    }
    if (done < frames)
        renderPiece(done, frames);
    if (renderedApart_ != 0)
        mixChannels(out);
    framesRendered_ = blockEnd;
    return true;
}

// FluidSynth works in blocks of 64 frames from the synthesiser's start: an
// event sent between two is heard at the next, and the reverb and the chorus
// run a block at a time. The reverb also modulates its delay lines once a
// second; the chorus sweeps at 0.3 Hz, and the soundfont's instruments send
// to it whatever controller 93 says. A part that begins at frame start of the
// whole piece first runs on silence, so that its notes are heard at the whole
// piece's frames and its effects stand where the whole piece's stand there:
// - as many frames as start modulo the chorus's sweep and the blocks
//   (1,176,000 at 44100 Hz: 26.7 s), with the reverb held still, which costs
//   a tenth of what the reverb does;
// - of which the last, with the reverb running, as many as start modulo a
//   second, to within half a block (at most a second).
MidiRenderer::RunUp MidiRenderer::effectsRunUp(int64_t start) const
{
    constexpr int64_t synthBlock = 64;
    const int64_t inSecond = start % rate_;
    // start - inSecond is whole seconds: what they leave over a block.
    int64_t toBlock = (start - inSecond) % synthBlock;
    if (toBlock >= synthBlock / 2)
        toBlock -= synthBlock;
    RunUp runUp;
    runUp.reverbFrames = inSecond + toBlock >= 0 ? inSecond + toBlock : inSecond + toBlock + synthBlock;
    runUp.frames = runUp.reverbFrames;
    if (chorusOn_) {
        // The chorus moves its delay once every few frames: 50 covers them.
        const int64_t sweep = std::lcm(std::lcm<int64_t>(synthBlock, 50), std::llround(rate_ / chorusSweepHz));
        runUp.frames = start % sweep;
        if (runUp.frames < runUp.reverbFrames)
            runUp.frames += sweep;
    }
    return runUp;
}

// The music before a part of the piece, played to nobody: its sound is
// thrown away, what it leaves sounding is the part's.
bool MidiRenderer::playPreRoll(const std::atomic<bool> *stop)
{
    if (preRollPlayed_ || sequence_->preRollFrames <= 0)
        return true;
    preRollPlayed_ = true;
    std::vector<float> scratch(size_t(blockFrames) * size_t(channels) * size_t(planes_));
    framesRendered_ = -atRate(sequence_->preRollFrames, sequenceRate_, rate_);
    // Run on silence first until the synthesiser's blocks and the effects'
    // clocks stand where they stand at the pre-roll's start in the whole piece.
    const int64_t start = atRate(sequence_->partStartFrame, sequenceRate_, rate_) + framesRendered_;
    const RunUp runUp = effectsRunUp(std::max<int64_t>(start, 0));
    if (!runOnSilence(runUp.frames - runUp.reverbFrames, true, stop) || !runOnSilence(runUp.reverbFrames, false, stop))
        return false;
    while (framesRendered_ < 0)
        if (!renderFrames(scratch.data(), int(std::min<int64_t>(-framesRendered_, blockFrames)), stop))
            return false;
    return true;
}

bool MidiRenderer::runOnSilence(int64_t frames, bool reverbHeld, const std::atomic<bool> *stop)
{
    if (frames <= 0)
        return true;
    synthesizer_.holdReverb(reverbHeld);
    int64_t left = frames;
    while (left > 0 && !(stop && *stop)) {
        const int piece = int(std::min<int64_t>(left, blockFrames));
        if (renderedApart_ != 0)
            std::fill(channelBuffers_.begin(), channelBuffers_.end(), 0.0f);
        renderPiece(0, piece);
        left -= piece;
    }
    if (reverbHeld)
        synthesizer_.holdReverb(false);    // also when stopped: the synthesiser may play on
    return left <= 0;
}

void MidiRenderer::renderBlock(float *out, const std::atomic<bool> *stop)
{
    auto atRate = [this](int64_t frame) { return MidiRenderer::atRate(frame, sequenceRate_, rate_); };
    if (!playPreRoll(stop))
        return;
    const std::vector<MidiEvent> &events = sequence_->events;
    const int64_t blockStart = framesRendered_;
    if (!renderFrames(out, blockFrames, stop))
        return;

    // Quiet frames count only once the last event has been sent.
    const bool allSent = nextEvent_ == events.size();
    const int64_t lastEventFrame = events.empty() ? 0 : atRate(events.back().frame);
    for (int i = 0; i < blockFrames; ++i) {
        out[2 * i] = left_[size_t(i)];
        out[2 * i + 1] = right_[size_t(i)];
        if (!allSent || blockStart + i < lastEventFrame)
            continue;
        // Judged on the 16-bit steps the default file holds, so that every
        // format of the same music ends at the same frame.
        const bool quiet = std::abs(toInt16(out[2 * i])) <= silenceLevel
                           && std::abs(toInt16(out[2 * i + 1])) <= silenceLevel;
        quietFrames_ = quiet ? quietFrames_ + 1 : 0;
    }

    if (endFrame_ >= 0) {
        finished_ = framesRendered_ >= atRate(endFrame_);
        return;
    }
    // The music lasts at least as long as the file says, rests included.
    if (allSent && framesRendered_ >= atRate(sequence_->endOfTrackFrame)
        && (quietFrames_ >= int64_t(silenceToEndSeconds * rate_)
            || framesRendered_ - lastEventFrame >= int64_t(maxTailSeconds * rate_)))
        finished_ = true;
}

} // namespace sorvane
