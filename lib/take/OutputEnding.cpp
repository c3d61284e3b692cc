#include "take/OutputEnding.h"

#include "midi/MidiFile.h"
#include "core/UserError.h"
#include "synth/MidiRenderer.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

EndingPlan planEnding(std::shared_ptr<const MidiSequence> sequence, const PieceEnding &ending, int rate)
{
    const MidiSequence &music = *sequence;
    const int musicRate = music.sampleRate;
    auto streamFrame = [&](int64_t frame) { return MidiRenderer::atRate(frame, musicRate, rate); };
    auto inMusic = [&](double seconds) { return int64_t(std::llround(seconds * musicRate)); };

    EndingPlan plan;
    plan.sequence = sequence;
    plan.fadeFrames = int64_t(std::llround(ending.fadeSeconds * rate));
    plan.loopMissing = ending.loop != LoopPlay::AsWritten && !music.hasLoop();
    plan.loopOutsideRange = plan.loopMissing && music.loopOutsideRange;
    const int64_t loopStart = music.loopStart();
    const int64_t loopLength = music.loopEnd() - loopStart;
    if (ending.loop != LoopPlay::AsWritten && !plan.loopMissing && music.loopEnd() > music.lengthFrames())
        plan.loopPastMusicSeconds = double(music.loopEnd() - music.lengthFrames()) / musicRate;
    if (ending.loop != LoopPlay::AsWritten && music.ignoredLoopMarks > 0) {
        plan.ignoredLoopMarks = music.ignoredLoopMarks;
        plan.loopFromSeconds = double(loopStart) / musicRate;
        plan.loopToSeconds = double(music.loopEnd()) / musicRate;
    }

    if (ending.loop == LoopPlay::LoopFile && !plan.loopMissing) {
        // Two passes rendered as one stream, the first left out: the file's
        // loop is then the second pass, the sound of the first still ringing
        // in its beginning, just as a player that jumps back will sound.
        plan.sequence = std::make_shared<const MidiSequence>(repeatLoop(music, 2));
        plan.renderEnd = loopStart + 2 * loopLength;
        plan.endFrame = streamFrame(plan.renderEnd);
        plan.cutFrom = streamFrame(loopStart);
        plan.cutTo = streamFrame(loopStart + loopLength);
        plan.loopStart = plan.cutFrom;
        plan.loopEnd = plan.cutFrom + plan.endFrame - plan.cutTo;
        plan.fadeFrames = 0;
        return plan;
    }
    if (ending.loop == LoopPlay::Repeat && !plan.loopMissing) {
        const int count = std::max(ending.loopCount, 1);
        if (plan.fadeFrames > 0) {
            // The music goes on under the fade, into the passes after.
            const int64_t fade = inMusic(ending.fadeSeconds);
            const int passes = count + int((fade + loopLength - 1) / loopLength);
            plan.sequence = std::make_shared<const MidiSequence>(repeatLoop(music, passes));
            plan.renderEnd = loopStart + count * loopLength + fade;
            plan.endFrame = streamFrame(plan.renderEnd);
            return plan;
        }
        plan.sequence = std::make_shared<const MidiSequence>(repeatLoop(music, count));
    }
    if (ending.tail == TailRule::Fixed) {
        // Never before the End of Track: a piece may end on a rest.
        const MidiSequence &played = *plan.sequence;
        plan.renderEnd = std::max(played.lastEventFrame() + inMusic(ending.tailSeconds), played.endOfTrackFrame);
        plan.endFrame = streamFrame(plan.renderEnd);
    }
    return plan;
}

// The music up to its End of Track, at the take's rate; a tail that dies
// away comes after it, as long as it rings.
int64_t expectedFrames(const EndingPlan &plan, int rate)
{
    if (plan.endFrame >= 0)
        return plan.endFrame - std::max<int64_t>(plan.cutTo - plan.cutFrom, 0);
    const MidiSequence &music = *plan.sequence;
    return MidiRenderer::atRate(music.lengthFrames(), music.sampleRate, rate);
}

// The renderer hands out whole blocks, and ends a tail that rings on after
// maxTailSeconds.
int64_t mostFrames(const EndingPlan &plan, int rate)
{
    if (plan.endFrame >= 0)
        return plan.endFrame + 2 * MidiRenderer::blockFrames;
    return expectedFrames(plan, rate) + int64_t(MidiRenderer::maxTailSeconds * rate) + 2 * MidiRenderer::blockFrames;
}

void markLoop(TakeOutputs &outputs, const EndingPlan &plan, const QByteArray &outputPath)
{
    if (!plan.isLoopFile())
        return;
    if (const QString why = outputs.markLoop(plan.loopStart, plan.loopEnd); !why.isEmpty())
        throw UserError(TakeMessages::cannotRecordInto(outputPath, why));
}

OutputEnding::OutputEnding(const EndingPlan &plan, int channels, int planes)
    : planes_(planes), planeWidth_(channels), channels_(channels * planes), endFrame_(plan.endFrame),
      cutFrom_(plan.cutFrom), cutTo_(plan.cutTo), fadeFrames_(plan.fadeFrames),
      held_(size_t(plan.fadeFrames) * size_t(channels) * size_t(planes))
{
}

float OutputEnding::fadeGain(int64_t framesToEnd, int64_t fadeFrames)
{
    if (framesToEnd > fadeFrames)
        return 1.0f;
    return float(0.5 - 0.5 * std::cos(M_PI * double(framesToEnd - 1) / double(fadeFrames)));
}

bool OutputEnding::push(const float *samples, int frames, const BlockOut &out)
{
    if (planes_ == 1)
        return pushFrames(samples, frames, out);
    // A block kept whole with nothing held back for a fade goes on as it
    // came: the usual case of a take with stems, spared two copies of
    // every plane.
    const int64_t next = streamFrames_ + frames;
    const bool reachesEnd = endFrame_ >= 0 && next > endFrame_;
    const bool meetsCut = cutFrom_ >= 0 && streamFrames_ < cutTo_ && next > cutFrom_;
    if (fadeFrames_ == 0 && !reachesEnd && !meetsCut) {
        streamFrames_ = next;
        return out(samples, frames);
    }
    // Planes one after the other into frames of every plane side by side.
    const size_t plane = size_t(frames) * size_t(planeWidth_);
    framesIn_.resize(plane * size_t(planes_));
    for (int p = 0; p < planes_; ++p)
        for (size_t f = 0; f < size_t(frames); ++f)
            std::copy_n(samples + size_t(p) * plane + f * size_t(planeWidth_), planeWidth_,
                        framesIn_.data() + f * size_t(channels_) + size_t(p) * size_t(planeWidth_));
    return pushFrames(framesIn_.data(), frames, asPlanes(out));
}

bool OutputEnding::finish(const BlockOut &out)
{
    return planes_ == 1 ? finishFrames(out) : finishFrames(asPlanes(out));
}

// Frames of every plane side by side back into planes, for out.
BlockOut OutputEnding::asPlanes(const BlockOut &out)
{
    return [this, &out](const float *samples, int frames) {
        const size_t plane = size_t(frames) * size_t(planeWidth_);
        planesOut_.resize(plane * size_t(planes_));
        for (int p = 0; p < planes_; ++p)
            for (size_t f = 0; f < size_t(frames); ++f)
                std::copy_n(samples + f * size_t(channels_) + size_t(p) * size_t(planeWidth_), planeWidth_,
                            planesOut_.data() + size_t(p) * plane + f * size_t(planeWidth_));
        return out(planesOut_.data(), frames);
    };
}

bool OutputEnding::pushFrames(const float *samples, int frames, const BlockOut &out)
{
    // The frames of the block that the file keeps: before the end, and
    // outside the cut.
    const int64_t first = streamFrames_;
    streamFrames_ += frames;
    const int64_t last = endFrame_ >= 0 ? std::min(streamFrames_, endFrame_) : streamFrames_;
    auto keep = [&](int64_t from, int64_t to) {
        return from >= to || hand(samples + (from - first) * channels_, to - from, out);
    };
    if (cutFrom_ >= 0 && first < cutTo_ && last > cutFrom_)
        return keep(first, std::min(last, cutFrom_)) && keep(std::max(first, cutTo_), last);
    return keep(first, last);
}

// Frames kept for the file: straight on, or through the ring of the fade.
bool OutputEnding::hand(const float *samples, int64_t frames, const BlockOut &out)
{
    if (fadeFrames_ == 0)
        return out(samples, int(frames));
    const size_t width = size_t(channels_);
    ready_.clear();
    for (int64_t i = 0; i < frames; ++i) {
        float *slot = held_.data() + size_t((heldFirst_ + heldFrames_) % fadeFrames_) * width;
        if (heldFrames_ == fadeFrames_) {
            ready_.insert(ready_.end(), slot, slot + width);
            heldFirst_ = (heldFirst_ + 1) % fadeFrames_;
        } else {
            ++heldFrames_;
        }
        std::copy(samples + size_t(i) * width, samples + size_t(i + 1) * width, slot);
    }
    return ready_.empty() || out(ready_.data(), int(ready_.size() / width));
}

bool OutputEnding::finishFrames(const BlockOut &out)
{
    const size_t width = size_t(channels_);
    while (heldFrames_ > 0) {
        const int64_t frames = std::min<int64_t>(heldFrames_, MidiRenderer::blockFrames);
        ready_.clear();
        for (int64_t i = 0; i < frames; ++i) {
            const float gain = fadeGain(heldFrames_ - i, fadeFrames_);
            const float *frame = held_.data() + size_t((heldFirst_ + i) % fadeFrames_) * width;
            for (size_t c = 0; c < width; ++c)
                ready_.push_back(frame[c] * gain);
        }
        heldFirst_ = (heldFirst_ + frames) % fadeFrames_;
        heldFrames_ -= frames;
        if (!out(ready_.data(), int(frames)))
            return false;
    }
    return true;
}

} // namespace sorvane
