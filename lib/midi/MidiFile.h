#pragma once

#include <QByteArray>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace sorvane {

// The system a file switches the sound module into with a reset message
// before its first note, which decides how its bank selects are read.
enum class MidiMode {
    Unspecified,    // no reset before the first note
    Gm,             // GM System On
    Gm2,            // GM2 System On
    Gs,             // GS Reset
    Xg,             // XG System On
};

// One event to send to the synthesiser: a channel message (status 0x80 to
// 0xEF with its data bytes) or a system exclusive message (status 0xF0, its
// payload found through MidiSequence::sysexData).
struct MidiEvent
{
    int64_t frame;      // at the sequence's sampleRate, from the start of the music
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint32_t sysex;     // index into the sequence's payloads when status == 0xF0
};

// A whole MIDI file as the synthesiser plays it: every track merged into one
// list in playing order, times converted to sample frames at the rate the
// music is played at (once, exactly, from the file's own time units). Tempo
// and other meta events have been applied or dropped; only what sounds is
// left.
class MidiSequence
{
public:
    static constexpr int defaultSampleRate = 44100;
    // The rate of every frame below.
    int sampleRate = defaultSampleRate;

    struct Payload
    {
        const uint8_t *data;
        size_t size;
    };

    std::vector<MidiEvent> events;
    // A part of a piece (MusicRange.h) begins with the music before it,
    // played to nobody: its events at frames [-preRollFrames, 0). 0 for a
    // whole piece.
    int64_t preRollFrames = 0;
    // The frame of the whole piece that a part's frame 0 is; 0 for a whole
    // piece.
    int64_t partStartFrame = 0;

    // The bytes between F0 and the closing F7 (neither included).
    Payload sysexData(const MidiEvent &event) const;

    // Frame of the last event, where the last sound begins its release and
    // reverb tail; 0 for a file with nothing to play.
    int64_t lastEventFrame() const { return events.empty() ? 0 : events.back().frame; }
    // Where the music ends as the file says it: its last event, or the End
    // of Track of its longest track when that comes later (a piece may end
    // on a rest). The tail may ring on beyond it.
    int64_t lengthFrames() const { return std::max(lastEventFrame(), endOfTrackFrame); }
    double lengthSeconds() const { return double(lengthFrames()) / sampleRate; }

    // The End of Track of the longest track, unless it lies more than
    // maxRestSeconds after the last event: then it is not followed (it is
    // left at 0) and ignoredEndSeconds says where it was.
    static constexpr int maxRestSeconds = 30;
    int64_t endOfTrackFrame = 0;
    double ignoredEndSeconds = 0;

    // A damaged file is played as far as it goes: tracks the header
    // declares but the file lacks, and tracks cut short (their notes still
    // sounding there are released where the track stops).
    int declaredTracks = 0;
    int foundTracks = 0;
    int missingTracks = 0;
    int cutTracks = 0;

    // The loop the file marks (controller 111, controllers 116 and 117, or
    // text or marker events loopStart and loopEnd), in frames; -1 where it
    // marks none. A loop without an end runs to the end of the music, one
    // without a start from its beginning.
    int64_t loopStartFrame = -1;
    int64_t loopEndFrame = -1;
    // Loop marks that could not count: a second start or end, an end at or
    // before the start.
    int ignoredLoopMarks = 0;
    // A part of the piece that leaves out some of the loop its file marks:
    // it plays no loop.
    bool loopOutsideRange = false;
    bool hasLoop() const { return (loopStartFrame >= 0 || loopEndFrame >= 0) && loopEnd() > loopStart(); }
    int64_t loopStart() const { return std::max<int64_t>(loopStartFrame, 0); }
    int64_t loopEnd() const { return loopEndFrame >= 0 ? loopEndFrame : lengthFrames(); }

    // The instruments a RIFF MIDI file carries for itself: a DLS or
    // SoundFont (SF2, SF3) file, played ahead of the chosen soundfonts, its
    // bank n selected as bank n + embeddedBankOffset; empty where it has
    // none. A bank the file holds only part of is left out, and said so.
    QByteArray embeddedBank;
    int embeddedBankOffset = 0;
    bool embeddedBankCut = false;

    // The last reset message before the first note; see detectMode().
    MidiMode detectedMode = MidiMode::Unspecified;

    // The first track's own words, as the file has them (undecoded; see
    // MidiText.h): its sequence name before its first note, and its
    // copyright notice. Empty where it has none.
    QByteArray titleText;
    QByteArray copyrightText;

private:
    friend class MidiFileParser;
    std::vector<uint8_t> sysexBytes_;
    std::vector<uint32_t> sysexStarts_;     // one more than there are payloads
};

// The music with its loop played passes times (at least once): every event
// before the loop's end, then the loop's events again, pass after pass, the
// notes still sounding at the end of each pass released there. Its End of
// Track is the end of the last pass. A sequence without a loop comes back
// as it is (MidiLoop.cpp).
MidiSequence repeatLoop(const MidiSequence &sequence, int passes);

// The mode the sequence's reset messages choose (MidiModeDetection.cpp).
MidiMode detectMode(const MidiSequence &sequence);
// The mode a GM, GM2, GS or XG reset (a system exclusive payload without
// F0 and F7, from any device) switches to; Unspecified for any other message.
MidiMode modeResetIn(const uint8_t *data, size_t size);

// Music longer than this is refused: a take of it would never end in practice.
constexpr int maxMusicHours = 24;

// Reads a Standard MIDI File (formats 0, 1 and 2, metrical or SMPTE time,
// optionally wrapped in a RIFF RMID file, with its bank) held in memory. Damage that still
// leaves something to play is tolerated: unknown chunks, tracks cut short,
// stray system bytes, running status across meta events. Throws UserError
// with a short Japanese cause when there is nothing to play.
// Frames are counted at sampleRate.
MidiSequence parseMidi(const QByteArray &bytes, int sampleRate = MidiSequence::defaultSampleRate);

// Reads and parses the file at path (file-system bytes, never decoded).
// Throws UserError with a message that names the file.
MidiSequence readMidiFile(const QByteArray &path, int sampleRate = MidiSequence::defaultSampleRate);

} // namespace sorvane
