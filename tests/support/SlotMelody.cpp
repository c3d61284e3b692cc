/*
 * Writes melodies on a fixed time grid and reads the notes back from a recording by the pitch in
 * each slot.
 */
#include "SlotMelody.h"

#include "MidiWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sorvane {

QByteArray melody(const QList<int> &notes, int firstSlot, int ticksPerSlot)
{
    TrackBytes track;
    track.at(0, {0xC0, SlotMelody::ocarina});
    // A note sounds for five sixths of its slot: with 60 ticks, 50 held and 10 of rest. The rest
    // becomes the wait before the next note, or before the End of Track.
    const int held = ticksPerSlot * 5 / 6;
    quint32 wait = quint32(firstSlot * ticksPerSlot);
    for (int note : notes) {
        track.at(wait, {0x90, note, 100}).at(quint32(held), {0x80, note, 64});
        wait = quint32(ticksPerSlot - held);
    }
    return track.end(wait).chunk();
}

QList<int> notesHeard(const WavContents &wav, int slotCount, double seconds)
{
    QList<int> heard;
    for (int slot = 0; slot < slotCount; ++slot) {
        // Only the middle half of a slot is measured, clear of the attack and of the neighbouring
        // notes: slot 2 of 0.3 s is read from 0.675 s for 0.15 s.
        const auto from = int64_t((slot * seconds + seconds * 0.25) * wav.sampleRate);
        const auto count = int64_t(seconds * 0.5 * wav.sampleRate);
        int peak = 0;
        for (int64_t i = from * wav.channels; i < std::min<int64_t>((from + count) * wav.channels, int64_t(wav.samples.size())); ++i)
            peak = std::max(peak, std::abs(int(wav.samples[size_t(i)])));
        // Near silence has no meaningful pitch, so it is sorted out before the frequency search.
        if (peak < 64) {
            heard.append(-1);
            continue;
        }
        const double hz = dominantFrequency(wav, from, count);
        // Note 69 is 440 Hz and an octave is 12 notes, so 880 Hz gives 69 + 12 = 81.
        heard.append(int(std::lround(69 + 12 * std::log2(hz / 440.0))));
    }
    return heard;
}

} // namespace sorvane
