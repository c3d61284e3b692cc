#include "BenchMidiFiles.h"

#include "support/MidiWriter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane {

namespace {

constexpr int quarter = 480;            // ticks per quarter note; 120 bpm
constexpr int bar = 4 * quarter;        // 2 s

QByteArray controller(int channel, int number, int value)
{
    QByteArray event;
    event.append(char(0xB0 | channel));
    event.append(char(number));
    event.append(char(value));
    return event;
}

void note(MidiWriter &w, int track, int channel, int tick, int length, int key, int velocity)
{
    w.noteOn(track, tick, channel, key, velocity);
    w.noteOff(track, tick + length, channel, key);
}

// Channel set-up: instrument, volume, pan, reverb and chorus sends.
void setUp(MidiWriter &w, int track, int channel, int program, int volume, int pan, int reverb)
{
    if (program >= 0)
        w.program(track, 0, channel, program);
    w.raw(track, 0, controller(channel, 7, volume));
    w.raw(track, 0, controller(channel, 10, pan));
    w.raw(track, 0, controller(channel, 91, reverb));
    w.raw(track, 0, controller(channel, 93, 40));
}

// I - vi - IV - V in C: root of each chord and its triad above middle C.
struct Chord
{
    int root;
    std::array<int, 4> voicing;
};
constexpr std::array<Chord, 4> progression = {{
    {48, {60, 64, 67, 72}},
    {45, {57, 60, 64, 69}},
    {41, {57, 60, 65, 69}},
    {43, {59, 62, 67, 71}},
}};

} // namespace

QByteArray benchPiece(double seconds)
{
    // The last two bars hold the final chord; the music before it fills the rest.
    const int musicBars = std::max(1, int(std::lround((seconds - 4.0) / 2.0)));
    const int endTick = musicBars * bar;

    MidiWriter w;
    const int meta = w.addTrack();
    w.tempo(meta, 0, 500000);

    const int drums = w.addTrack();         // channel 10
    const int bass = w.addTrack();
    const int pad = w.addTrack();
    const int piano = w.addTrack();
    setUp(w, drums, 9, -1, 110, 64, 100);
    setUp(w, bass, 1, 33, 105, 58, 90);     // fingered bass
    setUp(w, pad, 2, 48, 92, 40, 127);      // string ensemble
    setUp(w, piano, 3, 0, 108, 88, 127);    // grand piano

    // A melody over the progression, eighth notes with rests, varied per bar.
    static const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
    for (int b = 0; b < musicBars; ++b) {
        const int t0 = b * bar;
        const Chord &chord = progression[size_t(b % 4)];

        for (int beat = 0; beat < 4; ++beat) {
            const int t = t0 + beat * quarter;
            note(w, drums, 9, t, quarter / 4, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 112 : 100);
            note(w, drums, 9, t, quarter / 4, 42, 70);
            note(w, drums, 9, t + quarter / 2, quarter / 4, b % 2 ? 46 : 42, 56);
        }
        if (b % 4 == 0)
            note(w, drums, 9, t0, quarter, 49, 96);
        if (b % 4 == 3)
            for (int i = 0; i < 4; ++i)
                note(w, drums, 9, t0 + 3 * quarter + i * quarter / 4, quarter / 4, 50 - 2 * i, 90 + 4 * i);

        note(w, bass, 1, t0, quarter - 40, chord.root, 100);
        note(w, bass, 1, t0 + quarter, quarter / 2, chord.root + 12, 80);
        note(w, bass, 1, t0 + 2 * quarter, quarter - 40, chord.root + 7, 92);
        note(w, bass, 1, t0 + 3 * quarter, quarter - 40, chord.root + (b % 2 ? 5 : 4), 88);

        for (int key : chord.voicing)
            note(w, pad, 2, t0, bar - 20, key, 70);

        for (int step = 0; step < 8; ++step) {
            if ((step * 3 + b) % 7 == 6)
                continue;   // a rest
            const int degree = (step * (b % 3 + 2) + b * 3) % 10;
            const int length = step == 7 ? quarter : quarter / 2 - 30;
            note(w, piano, 3, t0 + step * quarter / 2, length, scale[degree] + 12, 72 + (step % 3) * 14);
        }
    }

    // The final chord: held for a bar and a half, then released into the
    // reverb; a cymbal and a low note under it.
    const int hold = bar + bar / 2;
    for (int key : {48, 55, 60, 64, 67, 72, 76})
        note(w, pad, 2, endTick, hold, key, 90);
    for (int key : {60, 64, 67, 72, 79})
        note(w, piano, 3, endTick, hold, key, 100);
    note(w, bass, 1, endTick, hold, 36, 110);
    note(w, drums, 9, endTick, quarter, 49, 120);
    note(w, drums, 9, endTick, quarter / 4, 36, 120);
    // The end of the file: half a bar after the release.
    w.tempo(meta, endTick + 2 * bar, 500000);
    return w.bytes();
}

QByteArray shortPhrase(int variant)
{
    MidiWriter w;
    const int track = w.addTrack();
    w.tempo(track, 0, 500000);
    w.program(track, 0, 0, 0);
    w.raw(track, 0, controller(0, 91, 100));
    w.program(track, 0, 1, 48);
    w.raw(track, 0, controller(1, 91, 100));
    const int shift = variant % 7;
    note(w, track, 0, 0, 200, 67 + shift, 100);
    note(w, track, 0, 240, 200, 69 + shift, 96);
    note(w, track, 0, 480, 200, 71 + shift, 104);
    for (int key : {60, 64, 67, 72})
        note(w, track, 1, 0, 720, key + shift, 70);
    note(w, track, 0, 720, 240, 72 + shift, 110);
    w.tempo(track, 960, 500000);
    return w.bytes();
}

} // namespace sorvane
