// RealTimeTake's writer thread: the queue into the take's files, and their
// saving once the queue is closed.
#include "take/RealTimeTake.h"

#include "core/SampleConversion.h"
#include "take/LevelWatch.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/TakeWarnings.h"
#include "take/Takes.h"
#include "audiofile/LoudnessMeter.h"

#include <chrono>

namespace sorvane {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The files that got a name, those not saved left out.
QList<QByteArray> namedOnly(const QList<QByteArray> &paths)
{
    QList<QByteArray> named;
    for (const QByteArray &path : paths)
        if (!path.isEmpty())
            named << path;
    return named;
}

} // namespace

// Writer thread: a queued block into the file, as floats. A device's
// fragment may end inside a frame: the rest waits for the next one.
QString RealTimeTake::writeBlock(const QByteArray &block)
{
    const int channels = request_.format().channels;
    if (source_->queuedSamples() == SampleFormat::Float32) {
        const auto *samples = reinterpret_cast<const float *>(block.constData());
        const int frames = int(size_t(block.size()) / sizeof(float) / size_t(channels)
                               / size_t(parts_.outputs->planes()));
        if (request_.levelWatch)
            request_.levelWatch->feed(samples, frames, channels);
        parts_.meter->add(samples, size_t(frames));
        return parts_.outputs->write(samples, frames);
    }
    capturedBytes_.append(block);
    const size_t frameBytes = size_t(channels) * sizeof(int16_t);
    const size_t frames = size_t(capturedBytes_.size()) / frameBytes;
    capturedFloats_.resize(frames * size_t(channels));
    fromInt16(reinterpret_cast<const int16_t *>(capturedBytes_.constData()), capturedFloats_.data(),
              capturedFloats_.size());
    capturedBytes_.remove(0, qsizetype(frames * frameBytes));
    if (request_.levelWatch)
        request_.levelWatch->feed(capturedFloats_.data(), int(frames), channels);
    parts_.meter->add(capturedFloats_.data(), frames);
    return parts_.outputs->write(capturedFloats_.data(), int(frames));
}

// Writer thread: the only one that touches the file and the one that reports.
void RealTimeTake::writeFile()
{
    Clock::time_point lastBlock = Clock::now();
    Clock::time_point lastWatch = lastBlock;
    QByteArray block;
    for (;;) {
        const BlockQueue::Status status = queue_.take(block, 100ms);
        if (status == BlockQueue::Status::Closed)
            break;
        if (Clock::now() - lastWatch >= 100ms || status == BlockQueue::Status::TimedOut) {
            lastWatch = Clock::now();
            if (const QString why = source_->watch(lastWatch - lastBlock); !why.isEmpty())
                fail(why);
        }
        if (status == BlockQueue::Status::TimedOut)
            continue;   // the render thread closes the queue once it has stopped
        lastBlock = Clock::now();
        const QString error = writeBlock(block);
        if (!error.isEmpty()) {
            fail(TakeMessages::cannotWrite(error));
            break;
        }
        if (const QString why = source_->written(block); !why.isEmpty()) {
            fail(why);
            break;
        }
    }
    // Whatever ended the take, the render thread stops now and what was
    // written is saved.
    stopRequested_ = true;
    saveFiles();
}

// Writer thread, once the queue is closed: the files saved, complete or as
// far as they got (a take that did not reach the music's end never replaces
// an existing file), and the take's result reported.
void RealTimeTake::saveFiles()
{
    const QString broke = failure();
    const bool partial = savedByStop_ || !broke.isEmpty();
    // The result is made, and reported, the moment the files have their
    // names: a program killed a moment later still leaves its report true.
    // A take stopped by stopAndSave() has nobody waiting for finished():
    // the report alone hears of it.
    TakeResult result;
    bool concluded = false;
    const auto conclude = [&](const QString &saveError, bool reported = false) {
        const QList<QByteArray> saved = namedOnly(parts_.outputs->savedPaths());
        QString message;
        if (savedByStop_)
            message = TakeMessages::brokeOff(TakeMessages::stopped(), saved, request_.outputPath, saveError);
        else if (!broke.isEmpty())
            message = TakeMessages::brokeOff(broke, saved, request_.outputPath, saveError);
        else if (!saveError.isEmpty())
            message = TakeMessages::cannotSave(request_.outputPath, saveError);
        const TakeOutcome outcome = message.isEmpty() ? TakeOutcome::Made
                                    : saved.isEmpty()  ? TakeOutcome::Failed
                                                       : TakeOutcome::Partial;
        result = takeResult(parts_.end(request_, outcome, message));
        concluded = true;
        if (request_.reportResult && !reported)
            request_.reportResult(result);
    };
    QByteArray foreseen;
    TakeOutputs::Naming naming;
    if (!partial)
        naming.before = [&] { foreseen = parts_.foreseeReport(request_); };
    naming.after = [&](const QString &reasons) {
        conclude(reasons, parts_.reportAsForeseen(request_, foreseen, reasons));
    };
    const QString saveError = parts_.outputs->save(partial ? TakeFile::Ending::Partial : TakeFile::Ending::Complete,
                                                   nullptr, naming);
    if (!concluded)
        conclude(saveError);
    if (savedByStop_) {
        if (!saveError.isEmpty())
            stopFailure_ = TakeMessages::cannotSave(request_.outputPath, saveError);
        return;
    }
    post([this, result] { emit finished(result); });
}

} // namespace sorvane
