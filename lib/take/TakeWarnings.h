#pragma once

#include "core/SoundSettings.h"
#include "midi/Music.h"
#include "synth/MissingPreset.h"
#include "take/TakeResult.h"
#include "audiofile/TakeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace sorvane {

class LoudnessMeter;
struct EndingPlan;
class MidiRenderer;
class TakeOutputs;
struct TakeRequest;

MusicFacts musicFacts(const Music &music);

// What the meter fed with a take's blocks says of its main file as written:
// the blocks as rendered, scaled by the gain that normalising applied
// (gainDb; a silent take keeps its silence), an integer file's peak held at
// full scale, where it clips; a file whose every sample is zero (what it
// holds rounds to zero) has neither peak nor loudness (-infinity).
// decodedPeak, when not negative, is the highest |sample| of a lossy file as
// it decodes, which is its peak.
// limiting, when it limited the take, gives its loudness and peak instead.
SoundMeasures measuresAsWritten(const LoudnessMeter &meter, int64_t notesBeyondPolyphony, double gainDb,
                                const SoundSettings &sound, double decodedPeak = -1,
                                const TakeFile::Limiting &limiting = {});

// Everything a made take's warnings are drawn from.
struct WarningFacts
{
    const Music *music = nullptr;
    int64_t notes = -1;                         // the music's; -1: counted here
    QByteArray mainFile;                        // the file the warnings name
    SoundMeasures measures;
    std::vector<MissingPreset> missingPresets;
    bool anyNotePlayed = true;
    int polyphony = 256;
    bool loopMissing = false;                   // a loop asked of a file that marks none
    bool loopOutsideRange = false;              // ... or of a part that leaves out its loop
    bool stemsNotMade = false;                  // stems asked of the recording device
    // Channels muted, played alone or moved to other keys: what sounds is
    // not all the file's notes.
    bool partsLeaveOutNotes = false;
    double fadeSeconds = 0;                     // asked; with the file's length below
    double fileSeconds = 0;
    double loopPastMusicSeconds = 0;            // EndingPlan's
    int ignoredLoopMarks = 0;                   // EndingPlan's, with the loop used
    bool loopUsed = false;
    double loopFromSeconds = 0;
    double loopToSeconds = 0;
    QString tagsNotice;                         // TakeFile's, naming the file
    QString loudnessNotice;
};

// A take quieter than this at its peak is silent: below the last bits of a
// 16-bit file.
constexpr double silentPeakDb = -90.0;

// The warnings of one made (or partial) take, in the order of TakeWarningKind.
QList<TakeWarning> takeWarnings(const WarningFacts &facts);

// What a take knows of itself as it ends, for its result. Written once for
// every kind of take: the real-time and the fast one each fill it in.
struct TakeEnd
{
    TakeOutcome outcome = TakeOutcome::Made;
    QString message;
    const TakeRequest *request = nullptr;
    // musicFacts() of the request's music, worked out as the take began:
    // the result is made the moment the files have their names.
    const MusicFacts *music = nullptr;
    const TakeOutputs *outputs = nullptr;       // null once dropped
    // The result foreseen just before the files are named: as if each had
    // its target's name.
    bool foreseen = false;
    const LoudnessMeter *meter = nullptr;
    const MidiRenderer *renderer = nullptr;
    const EndingPlan *ending = nullptr;         // how the piece ended; none for a take without one
    bool stemsNotMade = false;
};
TakeResult takeResult(const TakeEnd &end);

} // namespace sorvane
