#pragma once

// Part of the MIDI file reader (MidiFile.cpp); nothing else includes it.

#include "midi/MidiFile.h"
#include "midi/MidiTrackReader.h"
#include "midi/ReadingStop.h"

#include <cstdint>
#include <vector>

namespace sorvane {

namespace midifile {
using Int128 = __int128;

// A RIFF MIDI file (RIFF, RMID) carries a Standard MIDI File in its 'data'
// chunk, and may carry the instruments it was written for: a DLS or
// SoundFont (SF2, SF3) bank as a RIFF chunk of its own, and in its INFO list
// a DBNK chunk, the bank the bank's own bank 0 is selected as.
struct RiffMidi
{
    ByteRange music;
    ByteRange bank{nullptr, nullptr};
    bool bankCut = false;           // the file ends inside the bank
    bool dls = false;
    int bankOffset = -1;            // -1: none given
};
}

// Builds a MidiSequence from the file's bytes in two passes over the tracks:
// the first counts what will be kept, so that the events are allocated once
// at their final size; the second merges the tracks straight from the bytes.
// Reading the file's structure is in MidiFile.cpp, merging the tracks and
// timing their events in MidiTrackMerge.cpp.
class MidiFileParser
{
public:
    MidiFileParser(const QByteArray &bytes, int sampleRate);
    MidiSequence parse();

private:
    // Time units and the frame conversion from the header's two division
    // bytes; a division that gives no time is refused.
    void setDivision(uint8_t high, uint8_t low);
    void findTracks(midifile::ByteRange chunks);
    void countEvents();
    void readTexts();
    void takeBank(const midifile::RiffMidi &riff);
    void refuseEmpty();
    // Merges tracks [first, last) by tick, equal ticks in track order, into
    // the sequence starting at time base. Returns the time the group ends.
    midifile::Int128 mergeTracks(size_t first, size_t last, midifile::Int128 base);
    void keep(const midifile::TrackReader &event, midifile::Int128 time);
    void markLoop(bool start, midifile::Int128 time);
    // What a cut track leaves sounding: the notes on (channel * 128 + key,
    // each once) and the pedals down (bit channel * 3 + pedal).
    struct Held
    {
        std::vector<uint16_t> notes;
        uint64_t pedals = 0;
        void follow(const midifile::TrackReader &event);
    };
    // Note-offs and pedals up at time for what a cut track left sounding.
    void release(const midifile::TrackReader &track, Held &held, midifile::Int128 time);
    int64_t frameAt(midifile::Int128 time) const;
    void setEnd(midifile::Int128 endTime);

    midifile::ByteRange file_;
    int format_ = 0;
    std::vector<midifile::ByteRange> tracks_;
    midifile::Damage damage_ = midifile::Damage::None;
    std::vector<bool> chunkCut_;        // the file ends inside the track's chunk
    std::vector<bool> cutTracks_;       // damaged: stopped before their End of Track

    // Time is counted in units of 1/timeUnitsPerSecond_ s, exactly, so that
    // hours of music convert to frames without drift: with a metrical
    // division a tick is (tempo in microseconds) units of 1/(division * 1e6)
    // s; with SMPTE time a tick is one unit of 1/(frames * ticks per frame) s.
    bool smpte_ = false;
    int64_t smpteUnitsPerTick_ = 1;
    int64_t timeUnitsPerSecond_ = 0;
    int64_t framesNumerator_ = 0;       // frame = time * numerator / denominator, rounded
    int64_t framesDenominator_ = 0;
    midifile::Int128 fastTimeLimit_ = 0;    // below it, frames are computed in 64 bits
    midifile::Int128 maxTime_ = 0;

    MidiSequence sequence_;
    midifile::Int128 lastTime_ = -1;
    midifile::ReadingStop stop_;        // looked at in each pass over the events
};

} // namespace sorvane
