// A loop the file marks, played as many times as asked.
#include "midi/MidiFile.h"
#include "midi/ReadingStop.h"

#include <array>

namespace sorvane {

namespace {

bool isNoteOff(const MidiEvent &event)
{
    const int kind = event.status & 0xF0;
    return kind == 0x80 || (kind == 0x90 && event.data2 == 0);
}

// The notes sounding, so that each pass can end with none held: a game
// player that jumps back to the loop's start leaves none hanging either.
class SoundingNotes
{
public:
    void follow(const MidiEvent &event)
    {
        const int kind = event.status & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            return;
        uint8_t &count = counts_[size_t((event.status & 0x0F) * 128 + event.data1)];
        if (isNoteOff(event))
            count = 0;
        else if (count < 255)
            ++count;
    }
    void releaseAt(int64_t frame, std::vector<MidiEvent> &events)
    {
        for (size_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] == 0)
                continue;
            events.push_back({frame, uint8_t(0x80 | i / 128), uint8_t(i % 128), 64, 0});
            counts_[i] = 0;
        }
    }

private:
    std::array<uint8_t, 16 * 128> counts_{};
};

} // namespace

MidiSequence repeatLoop(const MidiSequence &sequence, int passes)
{
    if (!sequence.hasLoop())
        return sequence;
    passes = std::max(passes, 1);
    const int64_t start = sequence.loopStart();
    const int64_t end = sequence.loopEnd();
    const int64_t length = end - start;
    // The notes that end where the loop ends are the loop's; whatever else
    // falls there begins after it, and is never reached.
    auto inLoop = [&](const MidiEvent &event) { return event.frame < end || (event.frame == end && isNoteOff(event)); };

    MidiSequence repeated = sequence;   // its system exclusive payloads, found by index
    repeated.events.clear();
    SoundingNotes sounding;
    midifile::ReadingStop stop;
    for (int pass = 0; pass < passes; ++pass) {
        const int64_t shift = int64_t(pass) * length;
        for (const MidiEvent &event : sequence.events) {
            stop.look();
            if (event.frame > end)
                break;
            if (!inLoop(event) || (pass > 0 && event.frame < start))
                continue;
            MidiEvent moved = event;
            moved.frame += shift;
            repeated.events.push_back(moved);
            sounding.follow(moved);
        }
        sounding.releaseAt(end + shift, repeated.events);
    }
    repeated.endOfTrackFrame = end + int64_t(passes - 1) * length;
    repeated.ignoredEndSeconds = 0;
    repeated.loopStartFrame = repeated.loopEndFrame = -1;
    return repeated;
}

} // namespace sorvane
