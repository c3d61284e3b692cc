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
    if (ending_.loopMissing)
        emit notice(TakeMessages::noLoopMarked(request_.music.path));
    thread_ = JoiningThread([this] { convert(); });
}

void FastTake::stopAndSave()
{
    stopRequested_ = true;
    thread_.join();
    outputs_.reset();   // the temporary files go with it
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
    QString message;
    if (!ended || !writeError.isEmpty()) {
        // Half a conversion is worth nothing: it can be made again at once.
        outputs_.reset();
        message = TakeMessages::cannotRecordInto(request_.wavPath, writeError);
    } else if (const QString saveError = outputs_->save(TakeFile::Ending::Complete, &stopRequested_);
               !saveError.isEmpty()) {
        if (stopRequested_) {
            // Stopped while it was being normalised (or just as it failed):
            // nothing is left, as of any stopped conversion.
            outputs_->discard();
            outputs_.reset();
            return;
        }
        message = TakeMessages::cannotSave(request_.wavPath, saveError);
    }
    const bool complete = message.isEmpty();
    if (outputs_)
        setSavedPaths(outputs_->savedPaths());
    measures_ = soundMeasures(*meter_, renderer_->notesBeyondPolyphony(), request_.sound);
    if (complete && !outputs_->notice().isEmpty())
        QMetaObject::invokeMethod(
            this, [this, text = outputs_->notice()] { emit notice(text); }, Qt::QueuedConnection);
    if (const int64_t notes = renderer_->notesBeyondPolyphony(); notes > 0 && complete)
        QMetaObject::invokeMethod(
            this, [this, text = TakeMessages::voicesRanOut(request_.music.path, notes, request_.sound.polyphony)] {
                emit notice(text);
            }, Qt::QueuedConnection);
    if (!renderer_->missingPresets().empty() && complete)
        QMetaObject::invokeMethod(
            this, [this, text = TakeMessages::presetsMissing(request_.music.path, renderer_->missingPresets(),
                                                             renderer_->anyNotePlayed())] { emit notice(text); },
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this, complete, message] { emit finished(complete, message); }, Qt::QueuedConnection);
}
