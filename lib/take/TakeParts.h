#pragma once

#include "core/TakeRecord.h"
#include "take/OutputEnding.h"
#include "take/Take.h"
#include "take/TakeWarnings.h"

#include <cstdint>
#include <memory>

namespace sorvane {

class LoudnessMeter;
class MidiRenderer;
class Synthesizer;
class TakeOutputs;

// What a take of the synthesiser's music is made of, set up in one way for
// the real-time and the fast take: how the piece ends, the files (claimed
// first), the renderer of the blocks and the meter of what goes into the
// files. The take's own threads use the parts; the take owns them.
struct TakeParts
{
    EndingPlan ending;
    std::unique_ptr<TakeOutputs> outputs;
    std::unique_ptr<MidiRenderer> renderer;
    std::unique_ptr<LoudnessMeter> meter;
    MusicFacts music;
    bool stemsNotMade = false;      // stems asked of the recording device

    TakeParts();
    TakeParts(TakeParts &&) noexcept;
    TakeParts &operator=(TakeParts &&) noexcept;
    ~TakeParts();

    // Sets up the parts of request's take: its files sized for the ending
    // planned and slackFrames more (what a recording device gives beyond the
    // music). Throws UserError, naming the file and the cause, when the take
    // cannot be made; nothing is left behind then.
    static TakeParts prepare(const TakeRequest &request, Synthesizer &synthesizer, TakeKind kind,
                             int64_t slackFrames = 0);

    // What the take knows of itself as it ends so, for its result.
    TakeEnd end(const TakeRequest &request, TakeOutcome outcome, const QString &message) const;

    // The report's line of a made take whose files are made and about to
    // be named at their targets: for TakeOutputs::save's naming.before.
    // Empty without a report.
    QByteArray foreseeReport(const TakeRequest &request) const;
    // For naming.after: writes the line foreseen the instant the files have
    // the names foreseen, and says whether it did (else the take reports
    // its true result).
    bool reportAsForeseen(const TakeRequest &request, const QByteArray &line, const QString &reasons) const;
};

} // namespace sorvane
