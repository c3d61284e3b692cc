#include "take/RealTimeTake.h"

#include "core/SampleConversion.h"
#include "core/UserError.h"
#include "midi/MidiFile.h"
#include "sound/PlaybackStream.h"
#include "sound/SoundServer.h"
#include "synth/MidiRenderer.h"
#include "take/RenderLoop.h"
#include "take/SoundSource.h"
#include "take/TakeMessages.h"
#include "take/TakeOutputs.h"
#include "take/TakeParts.h"
#include "take/Takes.h"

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
    // Room for the device's slack only: the synthesiser's file is the fast
    // conversion's, to its header (WAV or RF64 by the size it may reach).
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
        // Nobody hears a part's pre-roll, nor waits for it once the music plays.
        playedToEnd = parts_.renderer->playPreRoll(&stopRequested_) && playLeadIn(playOut)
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
