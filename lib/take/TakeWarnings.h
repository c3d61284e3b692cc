#pragma once

#include "midi/Music.h"
#include "take/Take.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// What a MIDI file asks to be played, as a collection's report states it.
struct MusicFacts
{
    double seconds = 0;             // the music's length, without the tail
    int64_t notes = 0;              // note-ons with a velocity
    QList<int> channels;            // those that play a note, 1 to 16
    bool endOfTrackIgnored = false; // an End of Track far after the last note
};
MusicFacts musicFacts(const Music &music);

class LoudnessMeter;

// What the meter fed with a take's blocks says of its file: the blocks as
// rendered are what a plain file holds (an integer one clips them at full
// scale); a normalised file holds them scaled so that the peak is at the
// normalised level, unless they were silence, as Normalizer does.
SoundMeasures soundMeasures(const LoudnessMeter &meter, int64_t notesBeyondPolyphony, const SoundSettings &sound);

// A made file that is most likely not what was wanted, though nothing failed.
enum class TakeWarningKind {
    Silent,             // the file has notes, the take no sound
    Clipped,            // samples at or past full scale
    VoicesRanOut,       // notes that found every voice in use
    EndOfTrackIgnored,  // the take ended where the sound did
    MissingPresets,     // presets the soundfont lacks (found by the synthesiser)
};

struct TakeWarning
{
    TakeWarningKind kind;
    QString message;        // for the user, naming the file
};

// A take quieter than this at its peak is silent: below the last bits of a
// 16-bit file.
constexpr double silentPeakDb = -90.0;

// The warnings of one made take, in the order of TakeWarningKind.
QList<TakeWarning> takeWarnings(const Music &music, const QByteArray &output, const SoundMeasures &measures,
                                int polyphony);

// The name a report gives the kind: "silent", "clipped", "voices",
// "end-of-track", "missing-presets".
QString warningKey(TakeWarningKind kind);
