#pragma once

#include "core/SoundSettings.h"
#include "take/RenderLoop.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace sorvane {

class MidiSequence;
class TakeOutputs;

// Where a take's music and files end, worked out once per take from the
// music and the user's PieceEnding. Its frames are at the take's rate and
// count from the music's start, which is each file's first frame.
struct EndingPlan
{
    // What the synthesiser plays: the file's music, or its loop repeated.
    std::shared_ptr<const MidiSequence> sequence;
    // Frame of that sequence where rendering stops; -1: once the sound has
    // died away, as it always has.
    int64_t renderEnd = -1;
    // Where each file ends; -1: where the music ends. The sound still
    // ringing is cut there.
    int64_t endFrame = -1;
    // The last frames of each file faded out to silence.
    int64_t fadeFrames = 0;
    // A loop-ready file leaves out the frames [cutFrom, cutTo): the loop's
    // first pass, so that the file holds its second, which begins with what
    // rang on past the first. Its loop in the file is then
    // [loopStart, loopEnd): loopStart is where the loop begins in the music.
    int64_t cutFrom = -1;
    int64_t cutTo = -1;
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
    // A loop was asked of music that marks none: it is made as written.
    bool loopMissing = false;
    // ... or of a part of the piece that leaves out some of the loop.
    bool loopOutsideRange = false;
    // The loop played ends this long after the music does (its mark lies
    // past the End of Track): each pass holds that much of nothing. 0 when
    // it does not, or no loop is played.
    double loopPastMusicSeconds = 0;
    // Loop marks of the file that could not count (MidiSequence's), when a
    // loop is played; and the loop played, in seconds of the music.
    int ignoredLoopMarks = 0;
    double loopFromSeconds = 0;
    double loopToSeconds = 0;

    bool isLoopFile() const { return loopStart >= 0; }
};

EndingPlan planEnding(std::shared_ptr<const MidiSequence> sequence, const PieceEnding &ending, int rate);

// The frames the plan's files come to, for progress (the length of a tail
// that dies away is known only once it has), and at most, the longest tail
// included, for the file.
int64_t expectedFrames(const EndingPlan &plan, int rate);
int64_t mostFrames(const EndingPlan &plan, int rate);

// A loop-ready file's loop into each of the take's files, before their first
// write, at its frames in the music. Throws UserError naming outputPath when
// the file cannot hold it.
void markLoop(TakeOutputs &outputs, const EndingPlan &plan, const QByteArray &outputPath);

// One output's ending, applied to its stream of interleaved float blocks:
// the stream cut at the plan's end (and its loop's first pass left out),
// and its last frames faded out. It holds back as many frames as the fade
// lasts, since the end of a piece that rings out is known only once it has
// come; without a fade every block goes straight on.
// One per take: a block of several planes (the mix and the stems, see
// MidiRenderer) has every plane ended alike.
// One thread at a time.
class OutputEnding
{
public:
    // The stream begins with the music's first frame; its blocks hold
    // planes planes of channels channels.
    OutputEnding(const EndingPlan &plan, int channels, int planes = 1);

    // A block of the stream; what is ready goes on to out. False when out
    // refused a block.
    bool push(const float *samples, int frames, const BlockOut &out);
    // The stream has ended: the frames held back go on, faded. False when
    // out refused a block.
    bool finish(const BlockOut &out);

    // The gain of the fade-out for the frame that lies framesToEnd frames
    // before the end (1 for the last), over fadeFrames: half a cosine, from
    // 1 before the fade to 0 at the last frame.
    static float fadeGain(int64_t framesToEnd, int64_t fadeFrames);

private:
    // The work itself is done on frames of every plane side by side.
    bool pushFrames(const float *samples, int frames, const BlockOut &out);
    bool finishFrames(const BlockOut &out);
    bool hand(const float *samples, int64_t frames, const BlockOut &out);
    BlockOut asPlanes(const BlockOut &out);

    int planes_;
    int planeWidth_;                // samples of one plane's frame
    int channels_;                  // samples of a frame of every plane
    std::vector<float> framesIn_, planesOut_;
    int64_t endFrame_;
    int64_t cutFrom_;
    int64_t cutTo_;
    int64_t fadeFrames_;
    int64_t streamFrames_ = 0;
    // The last frames kept, up to fadeFrames_, as a ring from heldFirst_.
    std::vector<float> held_;
    int64_t heldFirst_ = 0;
    int64_t heldFrames_ = 0;
    std::vector<float> ready_;
};

} // namespace sorvane
