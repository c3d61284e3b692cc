#include "take/FastTake.h"

#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "take/RenderLoop.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "wav/TakeFile.h"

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
    const MidiSequence &sequence = *request_.music.sequence;
    const int64_t leadIn = synthesizerLeadInFrames(request_.format());
    const int rate = request_.format().sampleRate;
    file_ = std::make_unique<TakeFile>(request_.wavPath, request_.sound,
                                       mostFrames(leadIn, sequence.lengthFrames(), sequence.sampleRate, rate),
                                       TakeKind::FastConversion, request_.music.tags);
    renderer_ = std::make_unique<MidiRenderer>(synthesizer_->synthesizer(), request_.music.sequence, request_.sound);
    framesExpected_ = expectedFrames(leadIn, sequence.lengthFrames(), sequence.sampleRate, rate);
    thread_ = JoiningThread([this] { convert(); });
}

void FastTake::stopAndSave()
{
    stopRequested_ = true;
    thread_.join();
    file_.reset();      // the temporary file goes with it
}

Take::Progress FastTake::progress() const
{
    return {framesDone_, framesExpected_};
}

// The conversion's own thread: the only one that touches the file.
void FastTake::convert()
{
    QString writeError;
    const bool ended = renderMusic(*renderer_, request_.format(), synthesizerLeadInFrames(request_.format()),
                                   stopRequested_, [&](const float *samples, int frames) {
                                       writeError = file_->write(samples, frames);
                                       framesDone_ += frames;
                                       return writeError.isEmpty();
                                   });
    if (stopRequested_ && writeError.isEmpty())
        return;     // stopAndSave() drops the file
    QString message;
    if (!ended || !writeError.isEmpty()) {
        // Half a conversion is worth nothing: it can be made again at once.
        file_.reset();
        message = TakeMessages::cannotRecordInto(request_.wavPath, writeError);
    } else if (const QString saveError = file_->save(TakeFile::Ending::Complete, &stopRequested_);
               !saveError.isEmpty()) {
        if (stopRequested_) {
            // Stopped while it was being normalised (or just as it failed):
            // nothing is left, as of any stopped conversion.
            file_->discard();
            file_.reset();
            return;
        }
        message = TakeMessages::cannotSave(request_.wavPath, saveError);
    }
    const bool complete = message.isEmpty();
    if (complete && !file_->notice().isEmpty())
        QMetaObject::invokeMethod(
            this, [this, text = file_->notice()] { emit notice(text); }, Qt::QueuedConnection);
    if (const int64_t notes = renderer_->notesBeyondPolyphony(); notes > 0 && complete)
        QMetaObject::invokeMethod(
            this, [this, text = TakeMessages::voicesRanOut(request_.music.path, notes, request_.sound.polyphony)] {
                emit notice(text);
            }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this, complete, message] { emit finished(complete, message); }, Qt::QueuedConnection);
}
