#include "take/FastTake.h"

#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "take/RenderLoop.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/TakeWarnings.h"
#include "take/Takes.h"
#include "wav/LoudnessMeter.h"

#include <QMetaObject>

FastTake::FastTake(std::unique_ptr<SynthesizerPool::Lease> synthesizer, TakeRequest request)
    : synthesizer_(std::move(synthesizer)), request_(std::move(request))
{
}

FastTake::~FastTake()
{
    stopRequested_ = true;
    thread_.join();
}

void FastTake::start()
{
    const int64_t leadIn = synthesizerLeadInFrames(request_.format());
    const int rate = request_.format().sampleRate;
    ending_ = planEnding(request_.music.sequence, request_.sound.ending, rate);
    Synthesizer &synthesizer = synthesizer_->synthesizer();
    const std::vector<SoundingChannel> stems = stemChannels(synthesizer, *ending_.sequence, request_.sound);
    claimOutputs(request_, stems, request_.sound);
    outputs_ = std::make_unique<TakeOutputs>(request_.wavPath, stems, request_.sound, mostFrames(ending_, leadIn, rate),
                                             TakeKind::FastConversion, request_.music.tags);
    markLoop(*outputs_, ending_, leadIn, request_.wavPath);
    renderer_ = std::make_unique<MidiRenderer>(synthesizer, ending_.sequence, request_.sound, channelSet(stems));
    renderer_->endAt(ending_.renderEnd);
    meter_ = std::make_unique<LoudnessMeter>(request_.format().channels, rate);
    framesExpected_ = expectedFrames(ending_, leadIn, rate);
    musicFacts_ = musicFacts(request_.music);
    thread_ = JoiningThread([this] { convert(); });
}

void FastTake::stopAndSave()
{
    stopRequested_ = true;
    thread_.join();
    outputs_.reset();   // the temporary files go with it
    // Nobody waits for finished(): the report alone hears of it, unless
    // the conversion had already ended on its own.
    if (request_.reportResult && !reported_) {
        TakeResult result;
        result.outcome = TakeOutcome::Stopped;
        result.message = TakeMessages::stopped();
        result.music = musicFacts_;
        request_.reportResult(result);
    }
}

Take::Progress FastTake::progress() const
{
    return {framesDone_, framesExpected_};
}

// The conversion's own thread: the only one that touches the file.
void FastTake::convert()
{
    QString writeError;
    const int64_t leadIn = synthesizerLeadInFrames(request_.format());
    OutputEnding ending(ending_, request_.format().channels, leadIn, outputs_->planes());
    const bool ended = renderMusicThrough(*renderer_, request_.format(), leadIn, stopRequested_, ending,
                                          [&](const float *samples, int frames) {
                                              meter_->add(samples, size_t(frames));
                                              writeError = outputs_->write(samples, frames);
                                              framesDone_ += frames;
                                              return writeError.isEmpty();
                                          });
    if (stopRequested_ && writeError.isEmpty())
        return;     // stopAndSave() drops the file
    // The result is made, and reported, the moment the files have their
    // names: a program killed a moment later still leaves its report true.
    TakeResult result;
    bool concluded = false;
    const auto conclude = [&](const QString &message) {
        TakeEnd end;
        end.outcome = message.isEmpty() ? TakeOutcome::Made : TakeOutcome::Failed;
        end.message = message;
        end.request = &request_;
        end.music = &musicFacts_;
        end.outputs = outputs_.get();
        end.meter = meter_.get();
        end.renderer = renderer_.get();
        end.loopMissing = ending_.loopMissing;
        result = takeResult(end);
        concluded = true;
        if (request_.reportResult) {
            request_.reportResult(result);
            reported_ = true;
        }
    };
    if (!ended || !writeError.isEmpty()) {
        // Half a conversion is worth nothing: it can be made again at once.
        outputs_.reset();
        conclude(TakeMessages::cannotRecordInto(request_.wavPath, writeError));
    } else {
        const QString saveError = outputs_->save(TakeFile::Ending::Complete, &stopRequested_, [&](const QString &reasons) {
            if (reasons.isEmpty() || !stopRequested_)
                conclude(reasons.isEmpty() ? QString() : TakeMessages::cannotSave(request_.wavPath, reasons));
        });
        if (!saveError.isEmpty() && stopRequested_) {
            // Stopped while it was being normalised (or just as it failed):
            // nothing is left, as of any stopped conversion.
            outputs_->discard();
            outputs_.reset();
            return;
        }
        if (!concluded)
            conclude(TakeMessages::cannotSave(request_.wavPath, saveError));
    }
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}
