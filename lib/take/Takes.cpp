#include "take/Takes.h"

#include "synth/Synthesizer.h"
#include "take/FastTake.h"
#include "take/RealTimeTake.h"
#include "take/SynthesizerPool.h"

#include <map>

namespace {

// A real-time take keeps its synthesiser leased for as long as it lives.
class LeasedRealTimeTake : public RealTimeTake
{
public:
    LeasedRealTimeTake(std::unique_ptr<SynthesizerPool::Lease> lease,
                       std::shared_ptr<SoundServerConnection> &server, TakeRequest request)
        : RealTimeTake(lease->synthesizer(), server, std::move(request)), lease_(std::move(lease))
    {
    }
    // The take's threads stop before the synthesiser goes back.
    ~LeasedRealTimeTake() override { stopThreads(); }

private:
    std::unique_ptr<SynthesizerPool::Lease> lease_;
};

} // namespace

TakeFactory standardTakes(const QByteArray &defaultSoundFont)
{
    struct Shared
    {
        QByteArray defaultSoundFont;
        std::map<std::pair<QByteArray, int>, std::shared_ptr<SynthesizerPool>> synthesizers;
        std::shared_ptr<SoundServerConnection> server;

        SynthesizerPool &poolFor(const SoundSettings &sound)
        {
            const QByteArray path = sound.soundFont.isEmpty() ? defaultSoundFont : sound.soundFont;
            std::shared_ptr<SynthesizerPool> &pool = synthesizers[{path, sound.sampleRate}];
            if (!pool)
                pool = std::make_shared<SynthesizerPool>(path, sound.sampleRate);
            return *pool;
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->defaultSoundFont = defaultSoundFont;
    return [shared](const TakeRequest &request) -> std::unique_ptr<Take> {
        auto lease = shared->poolFor(request.sound).lease();
        if (request.source == TakeSource::FastConversion)
            return std::make_unique<FastTake>(std::move(lease), request);
        return std::make_unique<LeasedRealTimeTake>(std::move(lease), shared->server, request);
    };
}

TakeFactory standardTakes()
{
    return standardTakes(Synthesizer::defaultSoundFont());
}
