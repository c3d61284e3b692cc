/*
 * Builds the factory that turns a request into a fast or real-time take, and tells a request's
 * claim which files its take would write. The factory's lambda holds state that copies of it
 * share: synthesiser pools made on first need and a sound server pointer. A request is checked
 * first, then leases a synthesiser from its pool, and the lease is moved into the take.
 */
#include "take/Takes.h"
#include "take/TakeOutputs.h"

#include "core/UserError.h"
#include "synth/ChannelInstruments.h"
#include "synth/Synthesizer.h"
#include "take/FastTake.h"
#include "take/RealTimeTake.h"
#include "take/SynthesizerPool.h"
#include "take/TakeMessages.h"
#include "audiofile/TakeFileNames.h"

#include <QCoreApplication>
#include <map>

namespace sorvane {

TakeFactory standardTakes(const QByteArray &defaultSoundFont)
{
    struct Shared
    {
        QByteArray defaultSoundFont;
        std::map<std::pair<QList<QByteArray>, int>, std::shared_ptr<SynthesizerPool>> synthesizers;
        std::shared_ptr<SoundServerConnection> server;

        SynthesizerPool &poolFor(const SoundSettings &sound)
        {
            const QList<QByteArray> paths = sound.soundFonts.isEmpty() ? QList<QByteArray>{defaultSoundFont}
                                                                       : sound.soundFonts;
            // Paths count in their order and so does the rate: the same soundfonts at 44100 and
            // 48000 Hz get two pools. A new key starts with a null pointer, so a pool whose
            // constructor throws is tried again at the next request.
            std::shared_ptr<SynthesizerPool> &pool = synthesizers[{paths, sound.sampleRate}];
            if (!pool)
                pool = std::make_shared<SynthesizerPool>(paths, sound.sampleRate);
            return *pool;
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->defaultSoundFont = defaultSoundFont;
    return [shared](const TakeRequest &request) -> std::unique_ptr<Take> {
        // The device plays at the music's speed: no take of it is faster.
        if (request.origin == SoundOrigin::RecordingDevice && request.pace == Pace::Fast)
            throw UserError(TakeMessages::cannotRecordInto(
                request.outputPath, QCoreApplication::translate("Takes", "録音デバイスの音は高速変換できません")));
        // Leased after the refusal above, so a refused request ties up no synthesiser.
        auto lease = shared->poolFor(request.sound).lease();
        if (request.pace == Pace::Fast)
            return std::make_unique<FastTake>(std::move(lease), request);
        return std::make_unique<RealTimeTake>(std::move(lease), shared->server, request);
    };
}

TakeFactory standardTakes()
{
    return standardTakes(Synthesizer::defaultSoundFont());
}

void claimOutputs(const TakeRequest &request, const std::vector<SoundingChannel> &stems, const SoundSettings &sound)
{
    // Without a claim the target names are not even worked out.
    if (!request.claimOutputs)
        return;
    request.claimOutputs(TakeOutputs::targets(request.outputPath, stems, sound));
}

} // namespace sorvane
