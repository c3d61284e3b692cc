/*
 * Turns what is known of an ended take into the one result that is reported. takeResult() leads:
 * it collects the music's facts and the saved paths, has measuresAsWritten() correct the meter's
 * readings to what the file holds, and passes both to takeWarnings(). The measures must come
 * first, since the warnings on silence, clipping and fades are judged by them. warningKey() and
 * outcomeKey() give the results their fixed names for reports.
 */
#include "take/TakeWarnings.h"

#include "core/FileFormats.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "take/Take.h"
#include "take/OutputEnding.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "audiofile/LoudnessMeter.h"

#include <QCoreApplication>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace sorvane {

namespace {

// The level of half an integer file's step, which rounds to zero in it;
// -infinity for floats, which keep any sound.
double halfStepDb(SampleFormat samples)
{
    switch (samples) {
    case SampleFormat::Int16:
        // About -96.3 dBFS.
        return 20.0 * std::log10(0.5 / 32768.0);
    case SampleFormat::Int24:
        // About -144.5 dBFS, so a peak of -100 dBFS is lost in 16 bits but kept in 24.
        return 20.0 * std::log10(0.5 / 8388608.0);
    case SampleFormat::Float32:
        break;
    }
    return -std::numeric_limits<double>::infinity();
}

} // namespace

MusicFacts musicFacts(const Music &music)
{
    MusicFacts facts;
    // Without a sequence the facts stay at zero notes, zero seconds and no channels.
    if (!music.sequence)
        return facts;
    const MidiSequence &sequence = *music.sequence;
    std::array<bool, 16> played{};
    for (const MidiEvent &event : sequence.events) {
        // A part's pre-roll is not its music.
        if (event.frame >= 0 && (event.status & 0xF0) == 0x90 && event.data2 > 0) {
            // A note-on with velocity 0 is a note-off in MIDI, so it is not counted. Status 0x93
            // marks index 3, listed below as channel 4.
            ++facts.notes;
            played[event.status & 0x0F] = true;
        }
    }
    for (int channel = 0; channel < 16; ++channel)
        if (played[size_t(channel)])
            facts.channels << channel + 1;
    facts.seconds = sequence.lengthSeconds();
    facts.endOfTrackIgnored = sequence.ignoredEndSeconds > 0;
    return facts;
}

// The order of the steps matters: gain first, then the limiter's own figures, the cap at full
// scale, the decoded peak, and last the test for silence, which judges the peak the others have
// settled. A decodedPeak below zero, as takeResult() passes without outputs, takes no part in any
// of them.
SoundMeasures measuresAsWritten(const LoudnessMeter &meter, int64_t notesBeyondPolyphony, double gainDb,
                                const SoundSettings &sound, double decodedPeak, const TakeFile::Limiting &limiting)
{
    SoundMeasures measures;
    measures.measured = true;
    // A gain in dB simply adds: -20 LUFS raised by 6 dB gives -14. The -infinity of silence stays
    // as it is under any finite gain.
    measures.loudness = meter.integratedLoudness() + gainDb;
    measures.peakDb = meter.samplePeakDb() + gainDb;
    // A limiter's gain changes along the sound, so no single sum gives the result; its own
    // measurements replace the two above.
    if (limiting.depthDb > 0) {
        measures.loudness = limiting.loudness;
        measures.peakDb = limiting.peakDb;
        measures.limitedDb = limiting.depthDb;
    }
    // Counted on the blocks as rendered, before any gain, which is why a normalised take has to
    // reset it below.
    measures.clippedSamples = meter.clippedSamples();
    measures.notesBeyondPolyphony = notesBeyondPolyphony;
    measures.gainDb = gainDb;
    // Normalising keeps every peak under its ceiling: nothing clips.
    if (sound.normalize && gainDb != 0)
        measures.clippedSamples = 0;
    // The file's sample format decides three things below: whether overs are kept, whether the
    // peak is capped at 0 dBFS, and how quiet a sound still counts.
    const SampleFormat samples = rowOf(sound.fileFormat).sampleFormat;
    measures.keepsOverFullScale = samples == SampleFormat::Float32;
    // An integer file holds nothing past full scale.
    if (samples != SampleFormat::Float32 && measures.peakDb > 0)
        measures.peakDb = 0;
    // Silence stays silence, whatever a decoder makes of it.
    if (decodedPeak > 0 && std::isfinite(measures.peakDb))
        measures.peakDb = 20.0 * std::log10(decodedPeak);
    // A file whose every sample is zero has no peak and no loudness: what the
    // synthesiser leaves in a rest (-150 dBFS) is below half a step of an
    // integer file, and rounds to zero there.
    if (decodedPeak == 0 || measures.peakDb <= halfStepDb(samples)) {
        // Both go together, so that a silent file never shows a loudness beside a missing peak.
        measures.peakDb = -std::numeric_limits<double>::infinity();
        measures.loudness = -std::numeric_limits<double>::infinity();
    }
    return measures;
}

namespace {

// A count as Qt's plural forms take it.
int countOf(int64_t count)
{
    // Held at the largest int, so that 3,000,000,000 becomes 2147483647 and does not turn
    // negative.
    return int(std::min<int64_t>(count, INT_MAX));
}

// Samples past full scale: an integer file has them clipped, a file of
// floats keeps them as they are, and a player clips them.
TakeWarning overFullScaleWarning(const QByteArray &file, const SoundMeasures &measures)
{
    // The count chooses the plural form and fills in %n; the peak shown is the one
    // measuresAsWritten() settled, not the meter's raw reading.
    const int count = countOf(measures.clippedSamples);
    if (measures.keepsOverFullScale)
        return {TakeWarningKind::OverFullScale,
                QCoreApplication::translate("TakeWarnings", "%1 の %n 個のサンプルが最大音量を超えています (ピーク %2 dBFS)。"
                                                            "ファイルにはそのまま入っていますが、再生すると割れます"
                                                            " (音量をそろえる、--normalize で防げます)",
                                            nullptr, count)
                    .arg(displayPath(file))
                    .arg(measures.peakDb, 0, 'f', 1)};
    return {TakeWarningKind::Clipped,
            QCoreApplication::translate("TakeWarnings", "%1 の %n 個のサンプルが最大音量を超えて割れています"
                                                        " (ピーク %2 dBFS; 音量をそろえる、--normalize で防げます)",
                                        nullptr, count)
                .arg(displayPath(file))
                .arg(measures.peakDb, 0, 'f', 1)};
}

} // namespace

// Each test appends at most one warning, in the order of TakeWarningKind. A new kind has to be
// tested at its place in that order, as nothing sorts the list afterwards.
QList<TakeWarning> takeWarnings(const WarningFacts &facts)
{
    QList<TakeWarning> warnings;
    const Music &music = *facts.music;
    const SoundMeasures &measures = facts.measures;
    // A negative count means that nobody has counted yet; the notes of the whole music are then
    // counted here.
    const int64_t notes = facts.notes >= 0 ? facts.notes : musicFacts(music).notes;
    if (!music.damageNotice.isEmpty())
        warnings.append({TakeWarningKind::Damaged, music.damageNotice});
    if (!facts.missingPresets.empty())
        warnings.append({TakeWarningKind::MissingPresets,
                         TakeMessages::presetsMissing(music.path, facts.missingPresets, facts.anyNotePlayed)});
    // Silence is only worth a warning where notes were to be heard, and only where the sound was
    // measured: an unmeasured take has a peakDb of 0, which says nothing.
    if (measures.measured && notes > 0 && measures.peakDb < silentPeakDb) {
        // Names the likelier cause: a mute, solo or transposition that was asked for, else a
        // soundfont without the sound.
        const QString silent =
            facts.partsLeaveOutNotes
                ? QCoreApplication::translate("TakeWarnings", "ファイル %1 には音符 %n 個がありますが、%2 は無音です"
                                                              " (ミュート、ソロ、移調で鳴らすチャンネルの音符がありません)",
                                              nullptr, countOf(notes))
                : QCoreApplication::translate("TakeWarnings", "ファイル %1 には音符 %n 個がありますが、%2 は無音です"
                                                              " (SoundFont にその音色がないのかもしれません)",
                                              nullptr, countOf(notes));
        warnings.append({TakeWarningKind::Silent, silent.arg(displayPath(music.path), displayPath(facts.mainFile))});
    }
    // Clipped or OverFullScale, never both: the file's format decides which.
    if (measures.measured && measures.clippedSamples > 0)
        warnings.append(overFullScaleWarning(facts.mainFile, measures));
    if (measures.notesBeyondPolyphony > 0)
        warnings.append({TakeWarningKind::VoicesRanOut,
                         TakeMessages::voicesRanOut(music.path, measures.notesBeyondPolyphony, facts.polyphony)});
    if (!music.endOfTrackNotice.isEmpty())
        warnings.append({TakeWarningKind::EndOfTrackIgnored, music.endOfTrackNotice});
    if (facts.loopMissing)
        warnings.append({TakeWarningKind::NoLoopMarked, facts.loopOutsideRange ? TakeMessages::loopOutsideRange(music.path)
                                                                               : TakeMessages::noLoopMarked(music.path)});
    if (!facts.loudnessNotice.isEmpty())
        warnings.append({TakeWarningKind::LoudnessNotReached, facts.loudnessNotice});
    if (!facts.tagsNotice.isEmpty())
        warnings.append({TakeWarningKind::TagsLeftOut, facts.tagsNotice});
    if (facts.stemsNotMade)
        warnings.append({TakeWarningKind::StemsNotMade, TakeMessages::stemsNeedSynthesizer()});
    // A fade exactly as long as the file counts too: 10 s in a file of 10 s leaves nothing at full
    // level. The first test keeps a take without a fade out of this, even if its file has no
    // length.
    if (facts.fadeSeconds > 0 && facts.fadeSeconds >= facts.fileSeconds)
        warnings.append({TakeWarningKind::FadeLongerThanFile,
                         TakeMessages::fadeLongerThanFile(facts.mainFile, facts.fadeSeconds, facts.fileSeconds)});
    if (facts.loopPastMusicSeconds > 0)
        warnings.append({TakeWarningKind::LoopPastMusic,
                         TakeMessages::loopPastMusic(music.path, facts.loopPastMusicSeconds)});
    if (facts.ignoredLoopMarks > 0)
        warnings.append({TakeWarningKind::LoopMarksIgnored,
                         TakeMessages::loopMarksIgnored(music.path, facts.ignoredLoopMarks, facts.loopUsed,
                                                        facts.loopFromSeconds, facts.loopToSeconds)});
    return warnings;
}

// The request must be set; music, outputs, meter, renderer and ending may each be null, and the
// facts they would give then keep a default.
TakeResult takeResult(const TakeEnd &end)
{
    const TakeRequest &request = *end.request;
    TakeResult result;
    result.outcome = end.outcome;
    result.message = end.message;
    // The facts from prepare() cover just the part played; without them the whole piece is
    // counted.
    result.music = end.music ? *end.music : musicFacts(request.music);
    // Before the files are named, their targets stand in for the saved paths. Empty entries, files
    // that could not be saved, are dropped, so the first path left is the main file as far as it
    // was saved.
    if (end.outputs)
        for (const QByteArray &path : end.foreseen ? end.outputs->targetPaths() : end.outputs->savedPaths())
            if (!path.isEmpty())
                result.saved << path;
    // A take that failed, was stopped or was skipped carries its message, music and any paths, but
    // no measures and no warnings.
    if (end.outcome != TakeOutcome::Made && end.outcome != TakeOutcome::Partial)
        return result;
    if (end.renderer)
        result.missingPresets = end.renderer->missingPresets();
    // Without a meter the measures stay marked as not measured, which also keeps the silence and
    // clipping warnings quiet.
    if (end.meter) {
        result.measures = measuresAsWritten(*end.meter, end.renderer ? end.renderer->notesBeyondPolyphony() : 0,
                                            end.outputs ? end.outputs->appliedGainDb() : 0.0, request.sound,
                                            end.outputs ? end.outputs->decodedPeak() : -1.0,
                                            end.outputs ? end.outputs->limiting() : TakeFile::Limiting{});
        // Frames over the rate: 88200 at 44100 Hz are 2 s. A rate of zero leaves the length at 0
        // instead of dividing by it.
        if (end.outputs && request.sound.sampleRate > 0)
            result.measures.fileSeconds = double(end.outputs->framesWritten()) / request.sound.sampleRate;
    }
    WarningFacts facts;
    facts.music = &request.music;
    // The notes of the part played, so that a part which is a rest in the piece is not reported as
    // silent for notes outside it.
    facts.notes = result.music->notes;
    // With nothing saved, the warnings name the path that was asked for.
    facts.mainFile = result.saved.isEmpty() ? request.outputPath : result.saved.front();
    facts.measures = result.measures;
    facts.missingPresets = result.missingPresets;
    // Without a renderer to ask, notes are taken to have sounded.
    facts.anyNotePlayed = end.renderer ? end.renderer->anyNotePlayed() : true;
    facts.polyphony = request.sound.polyphony;
    const PieceParts &parts = request.sound.parts;
    facts.partsLeaveOutNotes = parts.muted != 0 || parts.solo != 0 || parts.transpose != 0;
    facts.stemsNotMade = end.stemsNotMade;
    if (const EndingPlan *ending = end.ending) {
        facts.loopMissing = ending->loopMissing;
        facts.loopOutsideRange = ending->loopOutsideRange;
        // Divided by the same rate as the file's length, so the two compare exactly when their
        // frame counts are equal.
        if (request.sound.sampleRate > 0)
            facts.fadeSeconds = double(ending->fadeFrames) / request.sound.sampleRate;
        facts.loopPastMusicSeconds = ending->loopPastMusicSeconds;
        facts.ignoredLoopMarks = ending->ignoredLoopMarks;
        facts.loopUsed = !ending->loopMissing;
        facts.loopFromSeconds = ending->loopFromSeconds;
        facts.loopToSeconds = ending->loopToSeconds;
    }
    facts.fileSeconds = result.measures.fileSeconds;
    if (end.outputs) {
        facts.tagsNotice = end.outputs->tagsNotice();
        facts.loudnessNotice = end.outputs->loudnessNotice();
    }
    result.warnings = takeWarnings(facts);
    // Limiting that reached its target is just a notice. Where the target was missed the warning
    // already tells of it, and the notice would contradict it.
    if (result.measures.limitedDb > 0 && !result.hasWarning(TakeWarningKind::LoudnessNotReached))
        result.notices << TakeMessages::limitedToTarget(facts.mainFile, request.sound.loudnessTarget,
                                                        result.measures.limitedDb, rowOf(request.sound.fileFormat).lossy);
    return result;
}

QString warningKey(TakeWarningKind kind)
{
    // Each kind has its case and there is no default, so a compiler can point out a new kind left
    // without a name. The empty string is left for values outside the enum.
    switch (kind) {
    case TakeWarningKind::Silent:
        return QStringLiteral("silent");
    case TakeWarningKind::Clipped:
        return QStringLiteral("clipped");
    case TakeWarningKind::OverFullScale:
        return QStringLiteral("over-full-scale");
    case TakeWarningKind::VoicesRanOut:
        return QStringLiteral("voices");
    case TakeWarningKind::EndOfTrackIgnored:
        return QStringLiteral("end-of-track");
    case TakeWarningKind::MissingPresets:
        return QStringLiteral("missing-presets");
    case TakeWarningKind::Damaged:
        return QStringLiteral("damaged");
    case TakeWarningKind::NoLoopMarked:
        return QStringLiteral("no-loop");
    case TakeWarningKind::LoudnessNotReached:
        return QStringLiteral("loudness-not-reached");
    case TakeWarningKind::TagsLeftOut:
        return QStringLiteral("tags-left-out");
    case TakeWarningKind::StemsNotMade:
        return QStringLiteral("stems-not-made");
    case TakeWarningKind::FadeLongerThanFile:
        return QStringLiteral("fade-too-long");
    case TakeWarningKind::LoopPastMusic:
        return QStringLiteral("loop-past-end");
    case TakeWarningKind::LoopMarksIgnored:
        return QStringLiteral("loop-marks-ignored");
    }
    return {};
}

QString outcomeKey(TakeOutcome outcome)
{
    // These words are not translated, unlike the messages: a report reads the same in every
    // language.
    switch (outcome) {
    case TakeOutcome::Made:
        return QStringLiteral("made");
    case TakeOutcome::Partial:
        return QStringLiteral("partial");
    case TakeOutcome::Failed:
        return QStringLiteral("failed");
    case TakeOutcome::Stopped:
        return QStringLiteral("stopped");
    case TakeOutcome::Skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

} // namespace sorvane
