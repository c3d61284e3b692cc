#include "take/FastTake.h"

#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "take/RenderLoop.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/TakeParts.h"
#include "take/TakeWarnings.h"
#include "take/Takes.h"
#include "audiofile/LoudnessMeter.h"

#include <QMetaObject>

namespace sorvane {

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
    parts_ = TakeParts::prepare(request_, synthesizer_->synthesizer(), TakeKind::FastConversion);
    framesExpected_ = expectedFrames(parts_.ending, request_.format().sampleRate);
    thread_ = JoiningThread([this] { convert(); });
}

void FastTake::stopAndSave()
{
    stopRequested_ = true;
    thread_.join();
    parts_.outputs.reset();   // the temporary files go with it
    // Nobody waits for finished(): the report alone hears of it, unless
    // the conversion had already ended on its own.
    if (request_.reportResult && !reported_) {
        TakeResult result;
        result.outcome = TakeOutcome::Stopped;
        result.message = TakeMessages::stopped();
        result.music = parts_.music;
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
    OutputEnding ending(parts_.ending, request_.format().channels, parts_.outputs->planes());
    const bool ended = renderMusicThrough(*parts_.renderer, stopRequested_, ending,
                                          [&](const float *samples, int frames) {
                                              parts_.meter->add(samples, size_t(frames));
                                              writeError = parts_.outputs->write(samples, frames);
                                              framesDone_ += frames;
                                              return writeError.isEmpty();
                                          });
    if (stopRequested_ && writeError.isEmpty())
        return;     // stopAndSave() drops the file
    // The result is made, and reported, the moment the files have their
    // names: a program killed a moment later still leaves its report true.
    TakeResult result;
    bool concluded = false;
    const auto conclude = [&](const QString &message, bool reported = false) {
        result = takeResult(parts_.end(request_, message.isEmpty() ? TakeOutcome::Made : TakeOutcome::Failed, message));
        concluded = true;
        if (request_.reportResult && !reported)
            request_.reportResult(result);
        reported_ = reported_ || bool(request_.reportResult);
    };
    if (!ended || !writeError.isEmpty()) {
        // Half a conversion is worth nothing: it can be made again at once.
        parts_.outputs.reset();
        conclude(TakeMessages::cannotRecordInto(request_.outputPath, writeError));
    } else {
        QByteArray foreseen;
        TakeOutputs::Naming naming;
        naming.before = [&] { foreseen = parts_.foreseeReport(request_); };
        naming.after = [&](const QString &reasons) {
            const bool reported = parts_.reportAsForeseen(request_, foreseen, reasons);
            if (reasons.isEmpty() || !stopRequested_)
                conclude(reasons.isEmpty() ? QString() : TakeMessages::cannotSave(request_.outputPath, reasons), reported);
        };
        const QString saveError = parts_.outputs->save(TakeFile::Ending::Complete, &stopRequested_, naming);
        if (!saveError.isEmpty() && stopRequested_) {
            // Stopped while it was being normalised (or just as it failed):
            // nothing is left, as of any stopped conversion.
            parts_.outputs->discard();
            parts_.outputs.reset();
            return;
        }
        if (!concluded)
            conclude(TakeMessages::cannotSave(request_.outputPath, saveError));
    }
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

} // namespace sorvane
