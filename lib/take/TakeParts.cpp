/*
 * Sets up what a take needs before its first block, and later describes the take for its result.
 * prepare() works in a fixed order: the part of the music to play, its ending, the stems that
 * sound in it, then the files, renderer and meter built from these. end() lends the parts to
 * takeResult(). foreseeReport() and reportAsForeseen() work as a pair around the naming of the
 * files: the first renders the line beforehand, the second writes it only if it came true.
 */
#include "take/TakeParts.h"

#include "core/UserError.h"
#include "midi/MusicRange.h"
#include "synth/MidiRenderer.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/Takes.h"
#include "audiofile/LoudnessMeter.h"

namespace sorvane {

// Defaulted here and not in the header, where the types held by the unique_ptrs are only declared:
// destroying them needs the full types.
TakeParts::TakeParts() = default;
TakeParts::TakeParts(TakeParts &&) noexcept = default;
TakeParts &TakeParts::operator=(TakeParts &&) noexcept = default;
TakeParts::~TakeParts() = default;

TakeParts TakeParts::prepare(const TakeRequest &request, Synthesizer &synthesizer, TakeKind kind,
                             int64_t slackFrames)
{
    const AudioFormat format = request.format();
    TakeParts parts;
    // The part of the piece asked for, at its tempo: the whole as it is by default.
    Music played = request.music;
    // Changes the copy only; the request keeps the whole piece.
    played.sequence = playedMusic(request.music.sequence, request.sound.span, request.music.path);
    parts.ending = planEnding(played.sequence, request.sound.ending, format.sampleRate);
    // The device's timing is its own: a loop's points in the music would not
    // be the file's.
    if (parts.ending.isLoopFile() && request.origin != SoundOrigin::Synthesizer)
        throw UserError(TakeMessages::loopFileNeedsSynthesizer(request.outputPath));
    // The recording device gives one sound, the mix: channels apart come
    // only from the synthesiser.
    SoundSettings sound = request.sound;
    if (request.origin == SoundOrigin::RecordingDevice && sound.stems != StemFiles::None) {
        sound.stems = StemFiles::None;
        parts.stemsNotMade = true;
    }
    // Taken from the planned sequence, the one the renderer plays. The same stems go to the files
    // and the renderer, so that both speak of the same channels.
    const std::vector<SoundingChannel> stems = stemChannels(synthesizer, *parts.ending.sequence, sound);
    claimOutputs(request, stems, sound);
    parts.outputs = std::make_unique<TakeOutputs>(
        request.outputPath, stems, sound, mostFrames(parts.ending, format.sampleRate) + slackFrames, kind,
        request.music.tags);
    markLoop(*parts.outputs, parts.ending, request.outputPath);
    parts.renderer = std::make_unique<MidiRenderer>(synthesizer, parts.ending.sequence, request.sound, channelSet(stems));
    parts.renderer->endAt(parts.ending.renderEnd);
    parts.meter = std::make_unique<LoudnessMeter>(format.channels, format.sampleRate);
    parts.music = musicFacts(played);
    // The end is the start plus the length played: a span from 10 s whose sequence lasts 20 s is
    // given as 10 to 30.
    if (const MusicSpan &span = request.sound.span; !span.isWhole() || span.tempoPercent != 100)
        parts.music.part = MusicFacts::Part{span.fromSeconds, span.fromSeconds + parts.music.seconds, span.tempoPercent};
    return parts;
}

TakeEnd TakeParts::end(const TakeRequest &request, TakeOutcome outcome, const QString &message) const
{
    // Holds pointers into these parts and the request, so both must stay in place while it is
    // used.
    TakeEnd end;
    end.outcome = outcome;
    end.message = message;
    end.request = &request;
    end.music = &music;
    end.outputs = outputs.get();
    end.meter = meter.get();
    end.renderer = renderer.get();
    end.ending = &ending;
    end.stemsNotMade = stemsNotMade;
    return end;
}

QByteArray TakeParts::foreseeReport(const TakeRequest &request) const
{
    if (!request.reportResult)
        return {};
    TakeEnd madeEnd = end(request, TakeOutcome::Made, {});
    // No file has its name yet, so takeResult() is told to list the targets as the saved files.
    madeEnd.foreseen = true;
    return request.reportResult.render(takeResult(madeEnd));
}

bool TakeParts::reportAsForeseen(const TakeRequest &request, const QByteArray &line, const QString &reasons) const
{
    // The line names the targets, so a single file saved elsewhere or not at all makes it untrue.
    if (line.isEmpty() || !reasons.isEmpty() || outputs->savedPaths() != outputs->targetPaths())
        return false;
    request.reportResult.write(line);
    return true;
}

} // namespace sorvane
