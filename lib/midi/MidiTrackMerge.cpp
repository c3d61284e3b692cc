// The MIDI file reader's timing and merging: the header's division, the
// tracks merged into one list in playing order, ticks converted to frames.
#include "midi/MidiFileParser.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace sorvane {

using namespace midifile;

namespace {

constexpr uint32_t defaultTempo = 500000;   // microseconds per quarter note: 120 bpm

// Restores a min-heap whose top alone may have grown.
template<typename T>
void siftDown(std::vector<T> &heap)
{
    size_t i = 0;
    for (;;) {
        const size_t left = 2 * i + 1;
        if (left >= heap.size())
            return;
        const size_t right = left + 1;
        const size_t least = right < heap.size() && heap[right] < heap[left] ? right : left;
        if (!(heap[least] < heap[i]))
            return;
        std::swap(heap[i], heap[least]);
        i = least;
    }
}

} // namespace

void MidiFileParser::setDivision(uint8_t high, uint8_t low)
{
    const uint16_t division = uint16_t(high << 8 | low);
    if (division & 0x8000) {
        smpte_ = true;
        const int framesPerSecond = -int(int8_t(high));
        const int ticksPerFrame = low;
        if (ticksPerFrame == 0)
            throw UserError(QCoreApplication::translate("MidiTrackMerge", "時間単位が 0 です"));
        if (framesPerSecond == 29) {     // drop-frame: 30000/1001 frames a second
            smpteUnitsPerTick_ = 1001;
            timeUnitsPerSecond_ = int64_t(30000) * ticksPerFrame;
        } else {
            timeUnitsPerSecond_ = int64_t(framesPerSecond) * ticksPerFrame;
        }
    } else {
        if (division == 0)
            throw UserError(QCoreApplication::translate("MidiTrackMerge", "時間単位が 0 です"));
        timeUnitsPerSecond_ = int64_t(division) * 1000000;
    }
    const int64_t common = std::gcd(int64_t(sequence_.sampleRate), timeUnitsPerSecond_);
    framesNumerator_ = sequence_.sampleRate / common;
    framesDenominator_ = timeUnitsPerSecond_ / common;
    fastTimeLimit_ = (INT64_MAX - framesDenominator_ / 2) / framesNumerator_;
    maxTime_ = Int128(timeUnitsPerSecond_) * 3600 * maxMusicHours;
}

void MidiFileParser::countEvents()
{
    size_t events = 0;
    size_t sysexEvents = 0;
    size_t sysexBytes = 0;
    cutTracks_.assign(tracks_.size(), false);
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackReader reader(tracks_[i]);
        while (reader.next()) {
            stop_.look();
            if (reader.kind == TrackReader::Kind::Channel) {
                ++events;
            } else if (reader.kind == TrackReader::Kind::Sysex) {
                ++events;
                ++sysexEvents;
                sysexBytes += reader.payloadSize;
            }
        }
        damage_ = std::max(damage_, reader.damage);
        cutTracks_[i] = reader.damage != Damage::None || chunkCut_[i];
        sequence_.cutTracks += cutTracks_[i] ? 1 : 0;
    }
    sequence_.events.reserve(events);
    sequence_.sysexStarts_.reserve(sysexEvents + 1);
    sequence_.sysexStarts_.push_back(0);
    sequence_.sysexBytes_.reserve(sysexBytes);
}

Int128 MidiFileParser::mergeTracks(size_t first, size_t last, Int128 base)
{
    std::vector<TrackReader> readers;
    readers.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        readers.emplace_back(tracks_[i]);
    // What each cut track holds, followed only for those.
    std::vector<Held> held(readers.size());

    // Tracks waiting with their next event in a binary heap, the earliest
    // tick (then the lowest track) on top.
    using Waiting = std::pair<int64_t, size_t>;    // tick, track
    std::vector<Waiting> waiting;
    int64_t endTick = 0;
    for (size_t i = 0; i < readers.size(); ++i) {
        if (readers[i].next())
            waiting.push_back({readers[i].tick, i});
        else
            endTick = std::max(endTick, readers[i].tick);
    }
    std::make_heap(waiting.begin(), waiting.end(), std::greater<Waiting>());

    // The tempo in force since segmentTick, which fell at segmentTime.
    int64_t segmentTick = 0;
    Int128 segmentTime = base;
    int64_t unitsPerTick = smpte_ ? smpteUnitsPerTick_ : defaultTempo;
    auto timeAt = [&](int64_t tick) { return segmentTime + Int128(tick - segmentTick) * unitsPerTick; };

    while (!waiting.empty()) {
        stop_.look();
        TrackReader &reader = readers[waiting.front().second];
        if (reader.kind == TrackReader::Kind::Tempo) {
            // SMPTE time does not depend on tempo.
            if (!smpte_) {
                segmentTime = timeAt(reader.tick);
                segmentTick = reader.tick;
                unitsPerTick = reader.tempo;
            }
        } else if (reader.kind == TrackReader::Kind::LoopStart || reader.kind == TrackReader::Kind::LoopEnd) {
            markLoop(reader.kind == TrackReader::Kind::LoopStart, timeAt(reader.tick));
        } else {
            keep(reader, timeAt(reader.tick));
            if (cutTracks_[first + waiting.front().second])
                held[waiting.front().second].follow(reader);
        }
        // Where this track's last event fell: a cut track's notes end there,
        // in order with the other tracks and at the tempo then in force.
        const int64_t lastTick = reader.tick;
        if (reader.next()) {
            // The same track again, most often: put it back in place of
            // the top and let it sink as far as it must.
            waiting.front().first = reader.tick;
            siftDown(waiting);
        } else {
            endTick = std::max(endTick, reader.tick);
            if (cutTracks_[first + waiting.front().second])
                release(reader, held[waiting.front().second], timeAt(lastTick));
            std::pop_heap(waiting.begin(), waiting.end(), std::greater<Waiting>());
            waiting.pop_back();
        }
    }
    return timeAt(endTick);
}

void MidiFileParser::Held::follow(const TrackReader &event)
{
    if (event.kind != TrackReader::Kind::Channel)
        return;
    const int kind = event.status & 0xF0;
    const int channel = event.status & 0x0F;
    if (kind == 0x90 || kind == 0x80) {
        const auto note = uint16_t(channel * 128 + event.data1);
        const auto found = std::find(notes.begin(), notes.end(), note);
        if (kind == 0x90 && event.data2 > 0) {
            if (found == notes.end())
                notes.push_back(note);
        } else if (found != notes.end()) {
            notes.erase(found);
        }
    } else if (kind == 0xB0 && event.data1 >= 64 && event.data1 <= 67 && event.data1 != 65) {
        // Sustain (64), sostenuto (66) and soft (67).
        const int pedal = event.data1 == 64 ? 0 : event.data1 - 65;
        const uint64_t bit = uint64_t(1) << (channel * 3 + pedal);
        pedals = event.data2 >= 64 ? pedals | bit : pedals & ~bit;
    }
}

void MidiFileParser::release(const TrackReader &track, Held &held, Int128 time)
{
    TrackReader message = track;
    message.kind = TrackReader::Kind::Channel;
    for (const uint16_t note : held.notes) {
        message.status = uint8_t(0x80 | note / 128);
        message.data1 = uint8_t(note % 128);
        message.data2 = 64;
        keep(message, time);
    }
    for (int channel = 0; channel < 16; ++channel) {
        for (int pedal = 0; pedal < 3; ++pedal) {
            if (!(held.pedals & (uint64_t(1) << (channel * 3 + pedal))))
                continue;
            message.status = uint8_t(0xB0 | channel);
            message.data1 = uint8_t(pedal == 0 ? 64 : 65 + pedal);
            message.data2 = 0;
            keep(message, time);
        }
    }
    held = Held{};
}

// The first loop start, and the first loop end after it, count; a loop
// end with no start before it loops from the beginning.
void MidiFileParser::markLoop(bool start, Int128 time)
{
    if (time > maxTime_)
        return;
    const int64_t frame = frameAt(time);
    if (start && sequence_.loopStartFrame < 0 && sequence_.loopEndFrame < 0)
        sequence_.loopStartFrame = frame;
    else if (!start && sequence_.loopEndFrame < 0 && frame > std::max<int64_t>(sequence_.loopStartFrame, 0))
        sequence_.loopEndFrame = frame;
    else
        sequence_.ignoredLoopMarks += 1;
}

void MidiFileParser::keep(const TrackReader &event, Int128 time)
{
    // Controller 111 marks a loop start (to the end of the music), 116 and
    // 117 a loop's start and end; they are sent too, and sound as nothing.
    if (event.kind == TrackReader::Kind::Channel && (event.status & 0xF0) == 0xB0
        && (event.data1 == 111 || event.data1 == 116 || event.data1 == 117))
        markLoop(event.data1 != 117, time);
    lastTime_ = time;
    // Past the limit nothing is kept: the file is refused, and only its
    // length is still wanted for the message.
    if (time > maxTime_)
        return;
    MidiEvent &out = sequence_.events.emplace_back();
    out.frame = frameAt(time);
    out.status = event.kind == TrackReader::Kind::Sysex ? 0xF0 : event.status;
    out.data1 = event.data1;
    out.data2 = event.data2;
    out.sysex = 0;
    if (event.kind == TrackReader::Kind::Sysex) {
        out.data1 = out.data2 = 0;
        out.sysex = uint32_t(sequence_.sysexStarts_.size() - 1);
        sequence_.sysexBytes_.insert(sequence_.sysexBytes_.end(), event.payload, event.payload + event.payloadSize);
        sequence_.sysexStarts_.push_back(uint32_t(sequence_.sysexBytes_.size()));
    }
}

int64_t MidiFileParser::frameAt(Int128 time) const
{
    const int64_t half = framesDenominator_ / 2;
    return time <= fastTimeLimit_ ? (int64_t(time) * framesNumerator_ + half) / framesDenominator_
                                  : int64_t((time * framesNumerator_ + half) / framesDenominator_);
}

// An End of Track long after the last sound is most often a slip of the
// program that wrote the file: a take would record minutes or hours of
// silence. A rest of up to maxRestSeconds is the music's.
void MidiFileParser::setEnd(Int128 endTime)
{
    const int64_t lastEvent = sequence_.lastEventFrame();
    const int64_t maxRest = int64_t(MidiSequence::maxRestSeconds) * sequence_.sampleRate;
    if (endTime > maxTime_) {
        sequence_.ignoredEndSeconds = double(endTime / timeUnitsPerSecond_);
        return;
    }
    const int64_t end = frameAt(endTime);
    if (end - lastEvent > maxRest)
        sequence_.ignoredEndSeconds = double(end) / sequence_.sampleRate;
    else
        sequence_.endOfTrackFrame = end;
}

MidiSequence::Payload MidiSequence::sysexData(const MidiEvent &event) const
{
    const uint32_t begin = sysexStarts_[event.sysex];
    return {sysexBytes_.data() + begin, size_t(sysexStarts_[event.sysex + 1] - begin)};
}

} // namespace sorvane
