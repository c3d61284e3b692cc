#include "take/RealTimeTake.h"

#include "core/SampleConversion.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "sound/PlaybackStream.h"
#include "sound/SoundServer.h"
#include "synth/MidiRenderer.h"
#include "take/LevelWatch.h"
#include "take/RenderLoop.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/TakeParts.h"
#include "take/TakeWarnings.h"
#include "take/Takes.h"
#include "audiofile/LoudnessMeter.h"

#include <QMetaObject>
#include <chrono>
#include <thread>

namespace sorvane {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A sink that takes nothing for this long has stopped playing.
constexpr auto playbackStall = 5s;

// A device delivers more than the music: what it captured before and during
// the lead-in, what comes while its latency drains, and a little ahead of
// it: room for that in the take's file.
constexpr int deviceSlackSeconds = 60;

// Sound for the file, in floats, may wait this long for the disk.
size_t queueLimitBytes(const TakeRequest &request)
{
    return size_t(request.format().sampleRate) * request.format().bytesPerFrame() * diskStallSeconds;
}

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

RealTimeTake::RealTimeTake(std::unique_ptr<SynthesizerPool::Lease> synthesizer,
                           std::shared_ptr<SoundServerConnection> &server, TakeRequest request)
    : synthesizer_(std::move(synthesizer)), request_(std::move(request)), runServer_(server),
      queue_(queueLimitBytes(request_))
{
}

RealTimeTake::~RealTimeTake()
{
    stopThreads();
}

void RealTimeTake::stopThreads()
{
    stopRequested_ = true;
    queue_.close();
    renderThread_.join();
    writerThread_.join();
}

void RealTimeTake::start()
{
    try {
        open();
    } catch (...) {
        // Nothing was recorded: nothing is left behind.
        source_.reset();
        playback_.reset();
        server_.reset();
        parts_ = TakeParts();
        throw;
    }
    writerThread_ = JoiningThread([this] { writeFile(); });
    renderThread_ = JoiningThread([this] { render(); });
}

void RealTimeTake::open()
{
    const AudioFormat format = request_.format();
    // The synthesiser's file is the fast conversion's, to its header.
    const bool fromDevice = request_.origin == SoundOrigin::RecordingDevice;
    parts_ = TakeParts::prepare(request_, synthesizer_->synthesizer(), TakeKind::RealTime,
                                fromDevice ? int64_t(deviceSlackSeconds) * format.sampleRate : 0);
    queue_.setLimit(queueLimitBytes(request_) * size_t(parts_.outputs->planes()));
    TakeContext context{format, request_.outputPath, queue_, [this](const QString &why) { fail(why); },
                        stopRequested_, parts_.outputs->planes()};
    if (fromDevice) {
        try {
            useRunConnection();
            source_ = recordingDeviceSource(std::move(context), *server_);
        } catch (const UserError &error) {
            throw UserError(TakeMessages::cannotRecordInto(request_.outputPath, error.message()));
        }
    } else {
        source_ = synthesizerSource(std::move(context));
    }
    try {
        if (!server_)
            useRunConnection();
        playback_ = std::make_unique<PlaybackStream>(*server_, "MIDI playback", request_.format().sampleRate,
                                                     request_.format().channels);
    } catch (const UserError &error) {
        if (source_->needsPlayback())
            throw UserError(TakeMessages::cannotPlay(request_.music.path, error.message()));
        emit notice(TakeMessages::notHeard(error.message()));
    }
    framesExpected_ = source_->leadInFrames() + expectedFrames(parts_.ending, format.sampleRate);
}

// One connection serves every take of the run: connecting anew would lengthen
// the gap between the takes of a batch.
void RealTimeTake::useRunConnection()
{
    if (!runServer_ || !runServer_->isReady())
        runServer_ = std::make_shared<SoundServerConnection>();
    server_ = runServer_;
}

void RealTimeTake::stopAndSave()
{
    savedByStop_ = true;
    stopRequested_ = true;
    renderThread_.join();
    writerThread_.join();
}

Take::Progress RealTimeTake::progress() const
{
    return {framesPlayed_, framesExpected_};
}

// Render thread: the lead-in, then the music through its ending, each block
// played as it goes to the source.
void RealTimeTake::render()
{
    bool playedToEnd = false;
    if (source_->ready()) {
        PlaybackStream *playback = playback_.get();
        const Clock::time_point started = Clock::now();
        const auto playOut = [&](const float *samples, int frames) {
            framesPlayed_ += frames;
            if (!play(playback, samples, frames)) {
                // Nobody hears it: keep to real time by the clock.
                std::this_thread::sleep_until(
                    started + std::chrono::microseconds(framesPlayed_ * 1000000 / request_.format().sampleRate));
            }
        };
        OutputEnding ending(parts_.ending, request_.format().channels, parts_.renderer->planes());
        playedToEnd = playLeadIn(playOut)
                      && renderMusicThrough(*parts_.renderer, stopRequested_, ending,
                                            [&](const float *samples, int frames) {
                                                source_->played(samples, frames);
                                                playOut(samples, frames);
                                                return true;
                                            });
        if (playedToEnd && playback) {
            const QString error = playback->drain(2s + playbackStall, stopRequested_);
            if (!error.isEmpty() && source_->needsPlayback())
                fail(TakeMessages::playbackStopped(error));
        }
    }
    source_->musicEnded(playedToEnd);
    queue_.close();
}

// Render thread: the silence the server is given before the music. Only the
// source decides whether anything but the server hears it. False when the
// take was stopped meanwhile.
bool RealTimeTake::playLeadIn(const std::function<void(const float *, int)> &playOut)
{
    const std::vector<float> silence(size_t(MidiRenderer::blockFrames) * size_t(request_.format().channels)
                                     * size_t(parts_.renderer->planes()));
    for (int64_t left = source_->leadInFrames(); left > 0 && !stopRequested_;) {
        const int frames = int(std::min<int64_t>(left, MidiRenderer::blockFrames));
        source_->playedLeadIn(silence.data(), frames);
        playOut(silence.data(), frames);
        left -= frames;
    }
    return !stopRequested_;
}

// Plays a block, paced by the server. Returns false when nobody hears it
// (there is no playback, or it has just failed and the take goes on without).
// The server is sent the 16-bit samples of the default file, so that what is
// heard is what that file holds.
bool RealTimeTake::play(PlaybackStream *&playback, const float *samples, int frames)
{
    if (!playback)
        return false;
    playedSteps_.resize(size_t(frames) * size_t(request_.format().channels));
    toInt16(samples, playedSteps_.data(), playedSteps_.size());
    const QString error = playback->write(playedSteps_.data(), playedSteps_.size() * sizeof(int16_t), playbackStall,
                                          stopRequested_);
    if (error.isEmpty())
        return true;
    playback = nullptr;
    if (source_->needsPlayback())
        fail(TakeMessages::playbackStopped(error));
    else
        post([this, error] { emit notice(TakeMessages::notHeard(error)); });
    return false;
}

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
    // written is saved; a take that did not reach the music's end never
    // replaces an existing file.
    stopRequested_ = true;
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

// The first failure ends the take; later ones are its consequences.
void RealTimeTake::fail(const QString &why)
{
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        if (failure_.isEmpty())
            failure_ = why;
    }
    stopRequested_ = true;
}

QString RealTimeTake::failure()
{
    std::lock_guard<std::mutex> lock(failureMutex_);
    return failure_;
}

// From a worker thread to the UI thread; dropped if the take is gone by then.
void RealTimeTake::post(const std::function<void()> &call)
{
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
}

} // namespace sorvane
