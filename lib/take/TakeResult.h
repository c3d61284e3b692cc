#pragma once

#include "synth/MissingPreset.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane {

// What a MIDI file asks to be played, as a take's result states it.
struct MusicFacts
{
    double seconds = 0;             // the music's length, without the tail
    int64_t notes = 0;              // note-ons with a velocity
    QList<int> channels;            // those that play a note, 1 to 16
    bool endOfTrackIgnored = false; // an End of Track far after the last note
    // The part of the piece played (--from, --to, --tempo), in seconds of
    // the music as played; none for the whole piece at its own tempo.
    struct Part
    {
        double fromSeconds = 0;
        double toSeconds = 0;
        int tempoPercent = 100;
    };
    std::optional<Part> part;
};

// What the sound of a take's main file (the mix) measures as written: the
// blocks as rendered, scaled by the gain of a normalised take, an integer
// file's peak held at full scale.
struct SoundMeasures
{
    bool measured = false;          // false: a take that does not measure
    double loudness = 0;            // integrated, LUFS; -infinity for silence
    double peakDb = 0;              // sample peak, dBFS; -infinity for silence
    int64_t clippedSamples = 0;     // samples past full scale, as rendered
    // A file of floats keeps those samples as they are (over full scale, for
    // a player to clip); any other file clips them.
    bool keepsOverFullScale = false;
    int64_t notesBeyondPolyphony = 0;
    double gainDb = 0;              // what normalising applied; 0 for none
    // How far the limiter lowered the sound at most to reach the loudness
    // target (dB); 0 for a take it did not limit.
    double limitedDb = 0;
    double fileSeconds = 0;         // the length of the file
};

// Something about a made file that the user should know: most likely not
// what was wanted, though nothing failed. Each kind has a stable name in
// the report (warningKey()); --strict fails a file for any of them.
// In the order they are said: what the MIDI file and the soundfonts lack
// first, then what became of the sound.
enum class TakeWarningKind {
    Damaged,            // tracks missing or cut short: played as far as they go
    MissingPresets,     // presets the soundfont lacks, played by others
    Silent,             // the file has notes, the take no sound
    Clipped,            // samples at or past full scale, clipped in the file
    OverFullScale,      // samples past full scale, kept in a file of floats
    VoicesRanOut,       // notes that found every voice in use
    EndOfTrackIgnored,  // the take ended where the sound did
    NoLoopMarked,       // a loop was asked of a file that marks none
    LoudnessNotReached, // below its target: it would take more limiting than the limiter does
    TagsLeftOut,        // tags the format cannot hold
    StemsNotMade,       // stems asked of a take that gives the mix alone
    FadeLongerThanFile, // the whole file fades: the fade asked is longer
    LoopPastMusic,      // the loop's end mark lies past the music's end
    LoopMarksIgnored,   // marks that could not count: the loop used is said
};

struct TakeWarning
{
    TakeWarningKind kind;
    QString message;        // for the user, naming the file
};

// How a take (or an entry of a piece of work) ended.
enum class TakeOutcome {
    Made,       // every file complete under its name
    Partial,    // broke off or stopped: what was recorded kept, as a partial file
    Failed,     // nothing made (or, under --strict, made with a warning)
    Stopped,    // stopped before it was made: nothing left
    Skipped,    // already there (--skip-existing)
};

// The one value a take ends with, carried unchanged by its finished signal
// to the scheduler and on to whoever reports it: the window's status line,
// the command line's standard error, its report and --strict each render
// this and nothing else.
struct TakeResult
{
    TakeOutcome outcome = TakeOutcome::Failed;
    QString message;                    // why it is not made, naming the file; empty when made
    QList<QByteArray> saved;            // the files saved, the main one first
    std::optional<MusicFacts> music;    // once the MIDI file was read
    SoundMeasures measures;
    // Presets the file asks for that no soundfont has, with what played
    // instead, as the synthesiser found them.
    std::vector<MissingPreset> missingPresets;
    QList<TakeWarning> warnings;        // in the order of TakeWarningKind
    // What the user may like to know of a take that is as asked: no
    // warning (--strict passes it). Naming the file.
    QStringList notices;

    bool made() const { return outcome == TakeOutcome::Made; }
    bool hasWarning(TakeWarningKind kind) const
    {
        for (const TakeWarning &warning : warnings)
            if (warning.kind == kind)
                return true;
        return false;
    }
};

// The name a report gives the kind: "silent", "clipped", "over-full-scale", "voices",
// "end-of-track", "missing-presets", "damaged", "no-loop",
// "loudness-not-reached", "tags-left-out", "stems-not-made", "fade-too-long",
// "loop-past-end", "loop-marks-ignored".
QString warningKey(TakeWarningKind kind);
// "made", "partial", "failed", "stopped", "skipped".
QString outcomeKey(TakeOutcome outcome);

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::TakeResult)
