/*
 * Builds Standard MIDI Files in memory for the tests, along two paths. Most fixtures queue events
 * at absolute ticks on a writer, in whatever order is handy, and bytes() then sorts them, turns
 * ticks into delta times and adds headers and lengths. Fixtures that need another byte layout join
 * header, chunk and raw bytes directly. Both paths share the big-endian and variable-length
 * encoders, and seconds become ticks through ticksFor(), whose scale holds only at 480 ticks a
 * quarter and 120 bpm.
 */
#include "MidiWriter.h"

#include <algorithm>

namespace sorvane {

namespace {

// Takes seven bits at a time from the low end, sets 0x80 (more follows) on all but the first
// taken, then reverses: 200 gives 48, then 81, and goes out as 81 48 (hex). Zero still yields one
// byte.
void putVariableLength(QByteArray &out, quint32 value)
{
    QByteArray reversed;
    reversed.append(char(value & 0x7F));
    while ((value >>= 7) != 0)
        reversed.append(char(0x80 | (value & 0x7F)));
    std::reverse(reversed.begin(), reversed.end());
    out += reversed;
}

// Writes the lowest bytes of value, high byte first, and drops anything above them: 480 in two
// bytes is 01 E0 (hex).
void putBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

int MidiWriter::addTrack()
{
    tracks_.append(QList<std::pair<int, QByteArray>>());
    return int(tracks_.size()) - 1;
}

// Ticks are absolute and may come in any order. The event must start with its own status byte, and
// track must be an index that addTrack() returned.
void MidiWriter::raw(int track, int tick, const QByteArray &event)
{
    tracks_[track].append({tick, event});
}

void MidiWriter::tempo(int track, int tick, int us)
{
    QByteArray event("\xFF\x51\x03", 3);
    putBigEndian(event, quint32(us), 3);
    raw(track, tick, event);
}

void MidiWriter::program(int track, int tick, int channel, int program)
{
    raw(track, tick, bytesOf({0xC0 | channel, program}));
}

void MidiWriter::noteOn(int track, int tick, int channel, int note, int velocity)
{
    raw(track, tick, bytesOf({0x90 | channel, note, velocity}));
}

void MidiWriter::noteOff(int track, int tick, int channel, int note)
{
    raw(track, tick, bytesOf({0x80 | channel, note, 64}));
}

QByteArray MidiWriter::bytes() const
{
    QByteArray out("MThd", 4);
    putBigEndian(out, 6, 4);
    putBigEndian(out, tracks_.size() == 1 ? 0 : 1, 2);
    putBigEndian(out, quint32(tracks_.size()), 2);
    putBigEndian(out, quint32(ticksPerQuarter_), 2);
    for (auto events : tracks_) {
        // Must be stable, so that events at one tick keep the order they were added in: in
        // denseMusicMidi() a note shared by two chords is released at tick 480 before it is struck
        // again there. The other way round, the release would cut the new note.
        std::stable_sort(events.begin(), events.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QByteArray data;
        int last = 0;
        for (const auto &[tick, event] : events) {
            putVariableLength(data, quint32(tick - last));
            data += event;
            last = tick;
        }
        data += QByteArray("\x00\xFF\x2F\x00", 4);
        out += "MTrk";
        putBigEndian(out, quint32(data.size()), 4);
        out += data;
    }
    return out;
}

int ticksFor(double seconds)
{
    // Adding 0.5 rounds to the nearest tick instead of cutting, for times from zero up: 0.28 s is
    // 268.8 ticks and becomes 269.
    return int(seconds * 960.0 + 0.5);
}

QByteArray singleNoteMidi(int note, double seconds, int program)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.tempo(track, 0, 500000);
    writer.program(track, 0, 0, program);
    writer.noteOn(track, 0, 0, note);
    writer.noteOff(track, ticksFor(seconds), 0, note);
    return writer.bytes();
}

QByteArray melodyMidi(double seconds)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 73);
    const int notes[] = {69, 72, 76, 81};
    // At least one note, however short the time asked for; 1.6 s gives four, at ticks 0, 384, 768
    // and 1152.
    const int count = std::max(1, int(seconds / 0.4));
    for (int i = 0; i < count; ++i) {
        const int at = ticksFor(0.4 * i);
        writer.noteOn(track, at, 0, notes[i % 4]);
        writer.noteOff(track, at + ticksFor(0.3), 0, notes[i % 4]);
    }
    return writer.bytes();
}

// Soft strings for four seconds and, in the middle, one short loud
// chord with a drum hit: the -14 LUFS gain of its soft music would lift
// the chord's peak far over full scale.
QByteArray quietWithOneLoudChordMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 0);
    writer.program(track, 0, 1, 48);
    const int chords[][3] = {{48, 60, 64}, {50, 62, 65}, {52, 64, 67}, {50, 62, 65}};
    for (int i = 0; i < 4; ++i) {
        for (const int note : chords[i]) {
            writer.noteOn(track, ticksFor(1.0 * i), 1, note, 28);
            writer.noteOff(track, ticksFor(1.0 * i + 0.98), 1, note);
        }
    }
    // Full velocity against the strings' 28, but only from tick 1920 to 1997, about 80 ms, so the
    // peak is high and the loud part short.
    for (const int note : {36, 48, 55, 60, 64, 67, 72, 76}) {
        writer.noteOn(track, ticksFor(2.0), 0, note, 127);
        writer.noteOff(track, ticksFor(2.08), 0, note);
    }
    // Channel 9, counted from zero, is General MIDI's percussion channel, where the note number
    // picks the drum, so it needs no program event.
    writer.noteOn(track, ticksFor(2.0), 9, 38, 127);
    writer.noteOff(track, ticksFor(2.1), 9, 38);
    return writer.bytes();
}

QByteArray denseMusicMidi(double seconds, int velocity)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 48);
    writer.program(track, 0, 1, 0);
    writer.program(track, 0, 2, 32);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {59, 62, 67}};
    const int roots[4] = {36, 33, 29, 31};
    const int count = std::max(1, int(seconds / 0.5));
    for (int i = 0; i < count; ++i) {
        const int *chord = chords[i % 4];
        const int at = ticksFor(0.5 * i), end = ticksFor(0.5 * (i + 1));
        for (int n = 0; n < 3; ++n) {
            writer.noteOn(track, at, 0, chord[n], velocity);
            writer.noteOff(track, end, 0, chord[n]);
        }
        for (int step = 0; step < 4; ++step) {
            // Steps 0 to 2 play the chord an octave up, step 3 its first note two octaves up: over
            // C that is 72, 76, 79, 84. Each lasts 0.2 s but the next comes after 0.125 s, so they
            // overlap.
            const int note = chord[step % 3] + 12 * (1 + step / 3);
            writer.noteOn(track, at + ticksFor(0.125 * step), 1, note, velocity);
            writer.noteOff(track, at + ticksFor(0.125 * step + 0.2), 1, note);
        }
        for (int beat = 0; beat < 2; ++beat) {
            writer.noteOn(track, at + ticksFor(0.25 * beat), 2, roots[i % 4], velocity);
            writer.noteOff(track, at + ticksFor(0.25 * beat + 0.24), 2, roots[i % 4]);
        }
    }
    return writer.bytes();
}

QByteArray anotherPieceMidi(double seconds)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 11);
    writer.program(track, 0, 1, 24);
    writer.program(track, 0, 2, 33);
    const int tune[] = {62, 66, 69, 74, 73, 69, 71, 66, 64, 67, 71, 69};
    const int chords[3][3] = {{50, 54, 57}, {47, 50, 54}, {45, 49, 52}};
    const int count = std::max(1, int(seconds / 0.3));
    for (int i = 0; i < count; ++i) {
        const int at = ticksFor(0.3 * i);
        const int note = tune[i % 12];
        writer.noteOn(track, at, 0, note, 90);
        writer.noteOff(track, at + ticksFor(0.28), 0, note);
        // A chord at every third tune note, so every 0.9 s, held for 0.85 s. The tune repeats
        // after 12 notes and the chords after 9, so the two line up again only after 36.
        if (i % 3 == 0) {
            const int *chord = chords[(i / 3) % 3];
            for (int n = 0; n < 3; ++n) {
                writer.noteOn(track, at, 1, chord[n], 80);
                writer.noteOff(track, at + ticksFor(0.85), 1, chord[n]);
            }
            writer.noteOn(track, at, 2, chord[0] - 12, 100);
            writer.noteOff(track, at + ticksFor(0.55), 2, chord[0] - 12);
        }
    }
    return writer.bytes();
}

QByteArray silentMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.tempo(track, 0, 500000);
    writer.tempo(track, ticksFor(0.5), 400000);
    return writer.bytes();
}

QByteArray endlessNoteMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 19);   // church organ: sustains while held
    writer.noteOn(track, 0, 0, 60);
    return writer.bytes();
}

QByteArray hugeMidi(int notes)
{
    QByteArray track;
    track.reserve(qsizetype(notes) * 6 + 16);
    // Only this first event carries a status byte; the notes after it reuse 0x90, so the releases
    // have to be note-ons with velocity 0.
    track += bytesOf({0x00, 0x90, 60, 100});
    for (int i = 1; i < notes; ++i)
        track.append("\x00\x3c\x64", 3);
    track += variableLength(quint32(ticksFor(0.5))) + bytesOf({60, 0});    // velocity 0: note off
    for (int i = 1; i < notes; ++i)
        track.append("\x00\x3c\x00", 3);
    track += bytesOf({0x00, 0xFF, 0x2F, 0x00});
    return midiHeader(0, 1, 480) + midiChunk("MTrk", track);
}

QByteArray variableLength(quint32 value)
{
    QByteArray out;
    putVariableLength(out, value);
    return out;
}

QByteArray midiHeader(int format, int tracks, int division)
{
    QByteArray out("MThd", 4);
    putBigEndian(out, 6, 4);
    putBigEndian(out, quint32(format), 2);
    putBigEndian(out, quint32(tracks), 2);
    putBigEndian(out, quint32(division), 2);
    return out;
}

QByteArray midiChunk(const char *tag, const QByteArray &data)
{
    QByteArray out(tag, 4);
    putBigEndian(out, quint32(data.size()), 4);
    return out + data;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The length goes out as one byte, so text must stay below 128 bytes, where a variable-length
// number is a single byte.
static QByteArray metaText(int type, const QByteArray &text)
{
    return bytesOf({0xFF, type, int(text.size())}) + text;
}

QByteArray loopMidi(LoopMarks marks, bool heldPastEnd)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.program(track, 0, 0, 73);
    writer.noteOn(track, ticksFor(0.1), 0, 60);
    writer.noteOff(track, ticksFor(0.4), 0, 60);
    writer.noteOn(track, ticksFor(0.5), 0, 64);
    writer.noteOff(track, ticksFor(0.8), 0, 64);
    writer.noteOn(track, ticksFor(1.0), 0, 67);
    writer.noteOff(track, ticksFor(heldPastEnd ? 1.7 : 1.5), 0, 67);
    // The marks are added after the notes, so at an equal tick they follow them in the file: the
    // note struck at tick 480 stands before the start mark, one released at 1440 before the end
    // mark.
    const int start = ticksFor(0.5);
    const int end = ticksFor(1.5);
    switch (marks) {
    case LoopMarks::None:
        break;
    case LoopMarks::Controller111:
        writer.raw(track, start, bytesOf({0xB0, 111, 0}));
        break;
    case LoopMarks::Controllers116And117:
        writer.raw(track, start, bytesOf({0xB0, 116, 0}));
        writer.raw(track, end, bytesOf({0xB0, 117, 127}));
        break;
    case LoopMarks::Markers:
        writer.raw(track, start, metaText(0x06, "loopStart"));
        writer.raw(track, end, metaText(0x06, "LOOPEND"));
        break;
    case LoopMarks::TextEvents:
        writer.raw(track, start, metaText(0x01, "LoopStart"));
        writer.raw(track, end, metaText(0x01, "loopend"));
        break;
    case LoopMarks::OtherText:
        writer.raw(track, start, metaText(0x06, "loopStart here"));
        writer.raw(track, end, metaText(0x03, "loopEnd"));     // a track name
        break;
    }
    return writer.bytes();
}

} // namespace sorvane
