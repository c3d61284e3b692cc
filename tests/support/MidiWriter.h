#pragma once

#include <QByteArray>
#include <QList>
#include <initializer_list>
#include <utility>

namespace sorvane {

// A tiny writer of Standard MIDI Files for test fixtures.
class MidiWriter
{
public:
    explicit MidiWriter(int ticksPerQuarter = 480) : ticksPerQuarter_(ticksPerQuarter) {}

    int addTrack();
    void tempo(int track, int tick, int microsecondsPerQuarter);
    void program(int track, int tick, int channel, int program);
    void noteOn(int track, int tick, int channel, int note, int velocity = 100);
    void noteOff(int track, int tick, int channel, int note);
    void raw(int track, int tick, const QByteArray &event);

    // Format 0 with one track, else format 1; every track gets its end-of-track.
    QByteArray bytes() const;

private:
    int ticksPerQuarter_;
    QList<QList<std::pair<int, QByteArray>>> tracks_;
};

// At the default tempo (120 bpm, 480 ticks per quarter) one tick is 1/960 s.
int ticksFor(double seconds);

// One note held for seconds on a sine-like instrument (flute), then released.
QByteArray singleNoteMidi(int note, double seconds, int program = 73);

// Flute notes of 0.3 s every 0.4 s (A4, C5, E5, A5 over and over) for about
// the given time: a loudness that clearly moves.
QByteArray melodyMidi(double seconds = 1.6);

// Dense music for about the given time: strings holding a chord that changes
// every half second (C, A minor, F, G), a piano's arpeggio over it and a
// bass, with no rest: its loudness hardly moves, its notes always do.
QByteArray denseMusicMidi(double seconds, int velocity = 100);

// Dynamic music: soft strings for four seconds and, in the middle, one
// short loud chord with a drum hit, whose peak stands some 20 dB over the
// music's loudness: a loudness target of -14 LUFS needs the limiter.
QByteArray quietWithOneLoudChordMidi();

// Another piece, as dense, in another key and time: a vibraphone's tune
// over a guitar's chords and a bass.
QByteArray anotherPieceMidi(double seconds);

// How a file marks its loop, each way game music does.
enum class LoopMarks { None, Controller111, Controllers116And117, Markers, TextEvents, OtherText };
// An introduction (a note at 0.1 s), a loop from 0.5 s to 1.5 s (notes at
// 0.5 s and 1.0 s, the second held past the loop's end when asked), marked
// as given; OtherText marks nothing with words and events that do not count.
QByteArray loopMidi(LoopMarks marks, bool heldPastEnd = false);

// Only a tempo event: plays nothing at all.
QByteArray silentMidi();

// A note that is switched on and never switched off (organ).
QByteArray endlessNoteMidi();

// As large as a MIDI file gets in practice: the same note struck `notes`
// times at one instant and released half a second later, in running status
// (three bytes an event, six a note: a million notes is 6 MB). Reading it
// takes a while; playing it says that voices ran out.
QByteArray hugeMidi(int notes);

// Building blocks for files that MidiWriter would not write: damaged, unusual
// or hand-made ones.
QByteArray variableLength(quint32 value);
// MThd with the usual six bytes; division is written as given, so SMPTE
// time is (0x100 * -framesPerSecond + ticksPerFrame) & 0xFFFF.
QByteArray midiHeader(int format, int tracks, int division);
// A chunk: four-byte tag, big-endian length, data.
QByteArray midiChunk(const char *tag, const QByteArray &data);
// Bytes given as numbers: bytesOf({0x90, 60, 100}).
QByteArray bytesOf(std::initializer_list<int> values);

// A track's events as they stand in the file: each a delta time, then bytes.
class TrackBytes
{
public:
    TrackBytes &at(quint32 delta, const QByteArray &event)
    {
        data_ += variableLength(delta) + event;
        return *this;
    }
    TrackBytes &at(quint32 delta, std::initializer_list<int> event) { return at(delta, bytesOf(event)); }
    TrackBytes &end(quint32 delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
    QByteArray chunk() const { return midiChunk("MTrk", data_); }

private:
    QByteArray data_;
};

} // namespace sorvane
