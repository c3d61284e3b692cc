#pragma once

#include "core/SoundSettings.h"
#include "midi/MidiFile.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

namespace sorvane {

// The music played faster or slower: every time (its events, its End of
// Track, its loop) scaled by 100 / percent. The sound is not stretched:
// the notes are the same, only sooner or later.
MidiSequence atTempo(const MidiSequence &sequence, int percent);

// The part of the music from fromFrame to toFrame (-1: to its end), as a
// sequence of its own whose frame 0 is fromFrame. What the music has built
// up by then (programs, controllers, pitch bends, system exclusive
// messages) is sent at the start of a pre-roll, with the notes still
// sounding there struck again; the pre-roll then plays the music up to
// fromFrame to nobody (MidiSequence::preRollFrames), so that the notes held
// at fromFrame sound from their true start, up to maxPreRollSeconds back.
// At toFrame every note is released, the pedals too: the tail rings out from
// there. A loop wholly inside the part is kept; one that is not is left out
// (loopOutsideRange).
// With PreRoll::AllBefore the pre-roll is all the music before fromFrame:
// the part is then what the whole piece holds from there, sample for
// sample, the voices' history included, at the cost of rendering the music
// before it.
enum class PreRoll { Short, AllBefore };
MidiSequence musicRange(const MidiSequence &sequence, int64_t fromFrame, int64_t toFrame = -1,
                        PreRoll preRoll = PreRoll::Short);

// The pre-roll is at least this long (the reverb of the notes just before)
// and at most this long (a note held longer is struck at its start).
constexpr double minPreRollSeconds = 0.5;
constexpr double maxPreRollSeconds = 5.0;

// The music a take plays for span: the file's, or its part at its tempo,
// after all the music before it (a clip: after a short pre-roll, so that
// the clips of a piece cost about what the piece does).
// The very sequence given when span asks for the whole piece at its own
// tempo. Throws UserError naming path when the part starts after the
// music ends or does not end after it starts.
std::shared_ptr<const MidiSequence> playedMusic(std::shared_ptr<const MidiSequence> sequence, const MusicSpan &span,
                                                const QByteArray &path);

// The music's length as played for span, in its frames, without reading a
// copy: for progress before the take has made it.
int64_t playedLengthFrames(const MidiSequence &sequence, const MusicSpan &span);

} // namespace sorvane
