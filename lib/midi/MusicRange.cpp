// A part of a piece, and the piece at another tempo.
#include "midi/MusicRange.h"

#include "core/FileNames.h"
#include "core/MusicTime.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane {

namespace {

// The pre-roll starts on a whole block of the renderer from the music's
// start, so that the synthesiser's own blocks fall where they fall in the
// whole piece and each note starts on the very same frame.
constexpr int64_t preRollGrid = 1024;
constexpr uint8_t sustainPedal = 64;

bool isNoteOn(const MidiEvent &event) { return (event.status & 0xF0) == 0x90 && event.data2 > 0; }
bool isNoteOff(const MidiEvent &event)
{
    return (event.status & 0xF0) == 0x80 || ((event.status & 0xF0) == 0x90 && event.data2 == 0);
}
bool isNoteEvent(const MidiEvent &event)
{
    const int kind = event.status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

// The notes sounding as the music goes: a key down, or up but held by the
// sustain pedal; each with when it began and how hard.
class SoundingNotes
{
public:
    void follow(const MidiEvent &event, const MidiSequence &sequence)
    {
        const int channel = event.status & 0x0F;
        const int kind = event.status & 0xF0;
        if (isNoteOn(event)) {
            notes_[index(channel, event.data1)] = {event.frame, event.data2, true};
        } else if (isNoteOff(event)) {
            Note &note = notes_[index(channel, event.data1)];
            note.keyDown = false;
            if (!pedals_[size_t(channel)])
                note.since = -1;
        } else if (kind == 0xB0 && event.data1 == sustainPedal) {
            pedals_[size_t(channel)] = event.data2 >= 64;
            if (!pedals_[size_t(channel)])
                forChannel(channel, [](Note &note) { note.since = note.keyDown ? note.since : -1; });
        } else if (kind == 0xB0 && (event.data1 == 120 || event.data1 == 123)) {
            // All sound off, all notes off.
            forChannel(channel, [](Note &note) { note = {}; });
        } else if (event.status == 0xF0) {
            const MidiSequence::Payload payload = sequence.sysexData(event);
            if (modeResetIn(payload.data, payload.size) != MidiMode::Unspecified) {
                notes_.fill({});
                pedals_.fill(false);
            }
        }
    }

    // The earliest frame a note sounding now began at; -1 when none sounds.
    int64_t earliestStart() const
    {
        int64_t earliest = -1;
        for (const Note &note : notes_)
            if (note.since >= 0 && (earliest < 0 || note.since < earliest))
                earliest = note.since;
        return earliest;
    }

    // Every note sounding struck again at frame (the state already sent):
    // those held by the pedal alone let go at once, to ring on under it.
    void strikeAt(int64_t frame, std::vector<MidiEvent> &events) const
    {
        for (size_t i = 0; i < notes_.size(); ++i)
            if (notes_[i].since >= 0)
                events.push_back({frame, uint8_t(0x90 | i / 128), uint8_t(i % 128), notes_[i].velocity, 0});
        for (size_t i = 0; i < notes_.size(); ++i)
            if (notes_[i].since >= 0 && !notes_[i].keyDown)
                events.push_back({frame, uint8_t(0x80 | i / 128), uint8_t(i % 128), 64, 0});
    }

    // The music stops at frame: every key up, every pedal up. The pedals
    // of every channel, so that the part's last event is there and its tail
    // (a fixed one too) counts from there.
    void releaseAt(int64_t frame, std::vector<MidiEvent> &events) const
    {
        for (size_t i = 0; i < notes_.size(); ++i)
            if (notes_[i].since >= 0 && notes_[i].keyDown)
                events.push_back({frame, uint8_t(0x80 | i / 128), uint8_t(i % 128), 64, 0});
        for (int channel = 0; channel < 16; ++channel)
            events.push_back({frame, uint8_t(0xB0 | channel), sustainPedal, 0, 0});
    }

private:
    struct Note
    {
        int64_t since = -1;
        uint8_t velocity = 0;
        bool keyDown = false;
    };
    static size_t index(int channel, int key) { return size_t(channel * 128 + key); }
    template <typename F>
    void forChannel(int channel, F change)
    {
        for (int key = 0; key < 128; ++key)
            change(notes_[index(channel, key)]);
    }

    std::array<Note, 16 * 128> notes_{};
    std::array<bool, 16> pedals_{};
};

// Where the pre-roll of a part from fromFrame begins.
int64_t preRollStart(const MidiSequence &sequence, int64_t fromFrame)
{
    if (fromFrame <= 0)
        return 0;
    SoundingNotes sounding;
    for (const MidiEvent &event : sequence.events) {
        if (event.frame >= fromFrame)
            break;
        sounding.follow(event, sequence);
    }
    const auto frames = [&](double seconds) { return int64_t(std::llround(seconds * sequence.sampleRate)); };
    const int64_t earliest = sounding.earliestStart();
    const int64_t held = earliest >= 0 ? fromFrame - earliest : 0;
    const int64_t preRoll = std::clamp(held, frames(minPreRollSeconds), frames(maxPreRollSeconds));
    return std::max<int64_t>(fromFrame - preRoll, 0) / preRollGrid * preRollGrid;
}

} // namespace

MidiSequence atTempo(const MidiSequence &sequence, int percent)
{
    MidiSequence scaled = sequence;
    if (percent == 100 || percent <= 0)
        return scaled;
    const auto scale = [percent](int64_t frame) { return frame < 0 ? frame : (frame * 100 + percent / 2) / percent; };
    for (MidiEvent &event : scaled.events)
        event.frame = scale(event.frame);
    scaled.endOfTrackFrame = scale(sequence.endOfTrackFrame);
    scaled.loopStartFrame = scale(sequence.loopStartFrame);
    scaled.loopEndFrame = scale(sequence.loopEndFrame);
    scaled.ignoredEndSeconds = sequence.ignoredEndSeconds * 100 / percent;
    return scaled;
}

MidiSequence musicRange(const MidiSequence &sequence, int64_t fromFrame, int64_t toFrame, PreRoll preRoll)
{
    const int64_t length = sequence.lengthFrames();
    const bool toEnd = toFrame < 0 || toFrame >= length;
    const int64_t end = toEnd ? length : toFrame;
    const int64_t start = preRoll == PreRoll::AllBefore ? 0 : preRollStart(sequence, fromFrame);

    MidiSequence part = sequence;       // its system exclusive payloads, found by index
    part.events.clear();
    part.preRollFrames = fromFrame - start;
    part.partStartFrame = fromFrame;
    SoundingNotes sounding;
    size_t next = 0;
    // What the music has built up before the pre-roll, sent at its start.
    for (; next < sequence.events.size() && sequence.events[next].frame < start; ++next) {
        const MidiEvent &event = sequence.events[next];
        sounding.follow(event, sequence);
        if (!isNoteEvent(event))
            part.events.push_back({start - fromFrame, event.status, event.data1, event.data2, event.sysex});
    }
    sounding.strikeAt(start - fromFrame, part.events);
    // The pre-roll and the part itself, as they are; at its end the notes
    // that end there are still its own.
    for (; next < sequence.events.size(); ++next) {
        const MidiEvent &event = sequence.events[next];
        if (!toEnd && (event.frame > end || (event.frame == end && !isNoteOff(event))))
            break;
        sounding.follow(event, sequence);
        MidiEvent moved = event;
        moved.frame -= fromFrame;
        part.events.push_back(moved);
    }
    if (!toEnd)
        sounding.releaseAt(end - fromFrame, part.events);
    part.endOfTrackFrame = toEnd ? std::max<int64_t>(sequence.endOfTrackFrame - fromFrame, 0) : end - fromFrame;
    if (!toEnd)
        part.ignoredEndSeconds = 0;

    if (sequence.hasLoop()) {
        const bool inside = sequence.loopStart() >= fromFrame && sequence.loopEnd() <= end;
        part.loopStartFrame = inside ? sequence.loopStart() - fromFrame : -1;
        part.loopEndFrame = inside ? sequence.loopEnd() - fromFrame : -1;
        part.loopOutsideRange = !inside;
    }
    return part;
}

std::shared_ptr<const MidiSequence> playedMusic(std::shared_ptr<const MidiSequence> sequence, const MusicSpan &span,
                                                const QByteArray &path)
{
    if (span.isWhole() && span.tempoPercent == 100)
        return sequence;
    std::shared_ptr<const MidiSequence> played =
        span.tempoPercent == 100 ? sequence : std::make_shared<const MidiSequence>(atTempo(*sequence, span.tempoPercent));
    if (span.isWhole())
        return played;
    const auto frame = [&](double seconds) { return int64_t(std::llround(seconds * played->sampleRate)); };
    const int64_t from = frame(span.fromSeconds);
    if (from >= played->lengthFrames())
        throw UserError(QCoreApplication::translate("MusicRange", "ファイル %1 の曲は %2 で終わるため、始まり (--from) の %3 からは変換できません")
                            .arg(displayPath(path), musicTimeName(played->lengthSeconds()), musicTimeName(span.fromSeconds)));
    if (span.toSeconds > 0 && span.toSeconds <= span.fromSeconds)
        throw UserError(QCoreApplication::translate("MusicRange", "ファイル %1: 範囲の終わり (--to) %2 が始まり (--from) %3 より後ではありません")
                            .arg(displayPath(path), musicTimeName(span.toSeconds), musicTimeName(span.fromSeconds)));
    return std::make_shared<const MidiSequence>(musicRange(*played, from, span.toSeconds > 0 ? frame(span.toSeconds) : -1,
                                                           span.ofClips ? PreRoll::Short : PreRoll::AllBefore));
}

int64_t playedLengthFrames(const MidiSequence &sequence, const MusicSpan &span)
{
    const int percent = std::max(span.tempoPercent, 1);
    const int64_t length = (sequence.lengthFrames() * 100 + percent / 2) / percent;
    const int64_t to = span.toSeconds > 0 ? std::min(length, int64_t(std::llround(span.toSeconds * sequence.sampleRate))) : length;
    return std::max<int64_t>(to - int64_t(std::llround(span.fromSeconds * sequence.sampleRate)), 0);
}

} // namespace sorvane
