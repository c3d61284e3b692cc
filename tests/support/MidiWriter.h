#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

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

// Only a tempo event: plays nothing at all.
QByteArray silentMidi();

// A note that is switched on and never switched off (organ).
QByteArray endlessNoteMidi();

// Building blocks for files that MidiWriter would not write: damaged, unusual
// or hand-made ones.
QByteArray variableLength(quint32 value);
// MThd with the usual six bytes; division is written as given, so SMPTE
// time is (0x100 * -framesPerSecond + ticksPerFrame) & 0xFFFF.
QByteArray midiHeader(int format, int tracks, int division);
// A chunk: four-byte tag, big-endian length, data.
QByteArray midiChunk(const char *tag, const QByteArray &data);
