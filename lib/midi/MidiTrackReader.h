#pragma once

// Part of the MIDI file reader (MidiFile.cpp); nothing else includes it.

#include <cstdint>

namespace sorvane {

namespace midifile {

struct ByteRange
{
    const uint8_t *begin;
    const uint8_t *end;
};

// Why a track stopped before its End of Track, worst last: a file that has
// nothing to play is reported with the reason.
enum class Damage { None, Cut, NoStatus, BadData };

// Reads one track's events in file order, yielding those that matter for
// playing: channel messages, system exclusive, tempo changes and the loop
// points that marker or text events name (loopStart, loopEnd). Other meta
// events, escapes and stray system bytes are passed over with their time.
// Damage ends the track where it starts: what came before still plays.
class TrackReader
{
public:
    // Text is yielded only to a reader made with texts: meta events 0x01 to
    // 0x0F (text, copyright, sequence or track name, …), type in textType.
    enum class Kind { Channel, Sysex, Tempo, LoopStart, LoopEnd, Text };

    TrackReader(ByteRange track, bool texts = false) : p_(track.begin), end_(track.end), texts_(texts) {}

    // The next event, false once the track has ended.
    bool next();

    int64_t tick = 0;           // of the current event, from the track's start
    Kind kind = Kind::Channel;
    uint8_t status = 0, data1 = 0, data2 = 0;
    const uint8_t *payload = nullptr;   // sysex bytes
    uint32_t payloadSize = 0;
    uint32_t tempo = 0;
    uint8_t textType = 0;
    Damage damage = Damage::None;

private:
    // What reading one event came to: one to yield, one passed over, or the
    // end of the track (its End of Track, or damage).
    enum class Step { Yielded, Skipped, Ended };
    bool readLength(uint32_t &value);
    bool readChannelMessage(uint8_t status, uint32_t delta);
    Step readMeta(uint32_t delta);
    Step readSysex(uint8_t status, uint32_t delta);
    Step cut();     // the track ends inside an event
    bool stop(Damage why)
    {
        damage = why;
        p_ = end_;
        return false;
    }

    const uint8_t *p_;
    const uint8_t *end_;
    uint8_t running_ = 0;
    bool texts_ = false;
};

} // namespace midifile

} // namespace sorvane
