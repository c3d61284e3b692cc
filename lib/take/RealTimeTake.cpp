#include "take/RealTimeTake.h"

#include "take/InputCheck.h"
#include "midi/MidiFile.h"
#include "synth/MidiRenderer.h"
#include "sound/CaptureStream.h"
#include "sound/PlaybackStream.h"
#include "sound/SoundServer.h"
#include "synth/Synthesizer.h"
#include "wav/TakeFile.h"
#include "core/UserError.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int sampleRate = 44100;
constexpr int channels = 2;
constexpr size_t frameBytes = channels * sizeof(int16_t);
// Silence first: when a new stream joins a running sink, PulseAudio rewinds
// the sink to mix it in at once, and a monitor being recorded loses what the
// sink had already rendered ahead: as much as the sink's latency, which the
// take's own capture fragments (100 ms) bound. The loss falls on this
// lead-in, not on the music; a take from the synthesiser writes its own
// blocks and needs only a short one.
constexpr int leadInFrames = sampleRate * 80 / 1000;
constexpr int deviceLeadInFrames = sampleRate * 250 / 1000;
// A sink that takes nothing for this long has stopped playing.
constexpr auto playbackStall = 5s;
// A recording device that delivers nothing for this long has stopped.
constexpr auto captureSilence = 5s;
// Sound that waits for the disk this long means the disk has stopped.
constexpr size_t queueLimitBytes = size_t(sampleRate) * frameBytes * 30;
// After the last sound has left the output, the capture still receives what
// the server held in its fragments.
constexpr auto captureTail = 250ms;

} // namespace

RealTimeTake::RealTimeTake(Synthesizer &synthesizer, std::shared_ptr<SoundServerConnection> &server,
                           TakeRequest request)
    : synthesizer_(synthesizer), request_(std::move(request)), runServer_(server), queue_(queueLimitBytes)
{
}

RealTimeTake::~RealTimeTake()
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
        capture_.reset();
        playback_.reset();
        server_.reset();
        file_.reset();
        throw;
    }
    writerThread_ = JoiningThread([this] { writeFile(); });
    renderThread_ = JoiningThread([this] { render(); });
}

void RealTimeTake::open()
{
    file_ = std::make_unique<TakeFile>(request_.wavPath);
    const bool fromDevice = request_.source == TakeSource::RecordingDevice;
    auto cannotRecord = [this](const QString &why) {
        return UserError(QStringLiteral("ファイル %1 に録音できません: %2").arg(displayPath(request_.wavPath), why));
    };
    try {
        if (fromDevice) {
            connect();
            inputCheck_ = std::make_unique<InputCheck>();
            capture_ = std::make_unique<CaptureStream>(
                *server_, "WAV recording", sampleRate, channels,
                [this](const void *data, size_t bytes) {
                    if (!queue_.push(data, bytes))
                        fail(diskStalled());
                    capturedFrames_ += int64_t(bytes / frameBytes);
                    captureFlowing_ = true;
                });
        }
    } catch (const UserError &error) {
        throw cannotRecord(error.message());
    }
    try {
        if (!server_)
            connect();
        playback_ = std::make_unique<PlaybackStream>(*server_, "MIDI playback", sampleRate, channels);
    } catch (const UserError &error) {
        // The synthesiser's own sound is recorded whether or not anybody hears it.
        if (fromDevice)
            throw UserError(QStringLiteral("ファイル %1 を再生できません: %2")
                                .arg(displayPath(request_.music.path), error.message()));
        emit notice(QStringLiteral("音は聞こえませんが、録音は続けます (%1)").arg(error.message()));
    }
    renderer_ = std::make_unique<MidiRenderer>(synthesizer_, request_.music.sequence);
}

// One connection serves every take of the run: connecting anew would lengthen
// the gap between the takes of a batch.
void RealTimeTake::connect()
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

// Render thread.
void RealTimeTake::render()
{
    renderTo(*renderer_, playback_.get());
    if (capture_) {
        capture_->stop();
        const QString lost = capture_->failure();
        if (!lost.isEmpty() && !stopRequested_)
            fail(QStringLiteral("録音デバイス %1 との接続が切れました (%2)").arg(recordingDeviceName(), lost));
    }
    queue_.close();
}

void RealTimeTake::renderTo(MidiRenderer &renderer, PlaybackStream *playback)
{
    const bool fromDevice = request_.source == TakeSource::RecordingDevice;
    // The music starts once the recording device delivers: an idle server
    // may take a moment to wake its source, and a source that delivers
    // nothing at all would make a take of silence.
    const Clock::time_point waitUntil = Clock::now() + captureSilence;
    while (fromDevice && !captureFlowing_ && !stopRequested_) {
        if (Clock::now() > waitUntil) {
            fail(QStringLiteral("録音デバイス %1 から %2 秒間音が届きません")
                     .arg(recordingDeviceName())
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(captureSilence).count()));
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
    const Clock::time_point started = Clock::now();
    int64_t framesOut = 0;
    auto out = [&](const int16_t *samples, int frames) {
        const size_t bytes = size_t(frames) * frameBytes;
        if (!fromDevice) {
            if (!queue_.push(samples, bytes))
                fail(diskStalled());
        } else {
            inputCheck_->addPlayed(samples, frames);
        }
        framesOut += frames;
        if (playback) {
            const QString error = playback->write(samples, bytes, playbackStall, stopRequested_);
            if (error.isEmpty())
                return;
            if (fromDevice) {
                fail(QStringLiteral("音を再生できなくなりました (%1)").arg(error));
                return;
            }
            playback = nullptr;
            post([this, error] { emit notice(QStringLiteral("音は聞こえませんが、録音は続けます (%1)").arg(error)); });
        }
        // Nobody hears it: keep to real time by the clock.
        std::this_thread::sleep_until(started + std::chrono::microseconds(framesOut * 1000000 / sampleRate));
    };

    if (inputCheck_)
        inputCheck_->musicStartsAt(capturedFrames_);
    const int silentFrames = fromDevice ? deviceLeadInFrames : leadInFrames;
    const std::vector<int16_t> leadIn(size_t(silentFrames * channels));
    out(leadIn.data(), silentFrames);
    std::vector<int16_t> block(size_t(MidiRenderer::blockFrames * channels));
    while (!stopRequested_ && !renderer.finished()) {
        renderer.renderBlock(block.data());
        out(block.data(), MidiRenderer::blockFrames);
    }
    if (inputCheck_)
        inputCheck_->musicEnds();
    if (stopRequested_ || !playback)
        return;
    const QString error = playback->drain(2s + playbackStall, stopRequested_);
    if (!error.isEmpty() && fromDevice)
        fail(QStringLiteral("音を再生できなくなりました (%1)").arg(error));
    if (fromDevice) {
        const Clock::time_point until = Clock::now() + captureTail;
        while (!stopRequested_ && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
    }
}

QString RealTimeTake::diskStalled() const
{
    return QStringLiteral("ファイル %1 への書き込みが 30 秒以上止まっています").arg(displayPath(request_.wavPath));
}

// Writer thread: the only one that touches the file and the one that reports.
void RealTimeTake::writeFile()
{
    Clock::time_point lastSound = Clock::now();
    Clock::time_point lastLook = lastSound;
    QByteArray block;
    for (;;) {
        const BlockQueue::Status status = queue_.take(block, 100ms);
        if (status == BlockQueue::Status::Closed)
            break;
        // The recording device can go away while sound still flows (the
        // server moves the stream to another one): look every tenth of a second.
        if (capture_ && !stopRequested_ && Clock::now() - lastLook >= 100ms) {
            lastLook = Clock::now();
            const QString lost = capture_->failure();
            if (!lost.isEmpty())
                fail(QStringLiteral("録音デバイス %1 との接続が切れました (%2)").arg(recordingDeviceName(), lost));
        }
        if (status == BlockQueue::Status::TimedOut) {
            // The render thread closes the queue once it has stopped.
            if (capture_ && !stopRequested_ && Clock::now() - lastSound > captureSilence)
                fail(QStringLiteral("録音デバイス %1 から %2 秒間音が届きません")
                         .arg(recordingDeviceName())
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(captureSilence).count()));
            continue;
        }
        lastSound = Clock::now();
        if (const QString error = file_->write(block.constData(), size_t(block.size())); !error.isEmpty()) {
            fail(QStringLiteral("録音データを書き込めません (%1)").arg(error));
            break;
        }
        if (inputCheck_) {
            const QString unheard = inputCheck_->addCaptured(reinterpret_cast<const int16_t *>(block.constData()),
                                                             int(size_t(block.size()) / frameBytes));
            if (!unheard.isEmpty()) {
                fail(unheard);
                break;
            }
        }
    }
    // Whatever ended the take, the render thread stops now and what was
    // written is saved.
    stopRequested_ = true;
    const QString broke = failure();
    const bool partial = savedByStop_ || !broke.isEmpty();
    const QString saveError = file_->save(partial ? TakeFile::Ending::Partial : TakeFile::Ending::Complete);
    const QString target = displayPath(request_.wavPath);
    if (savedByStop_) {
        if (!saveError.isEmpty())
            stopFailure_ = QStringLiteral("ファイル %1 に録音を保存できません (%2)").arg(target, saveError);
        return;
    }
    QString message;
    if (!saveError.isEmpty())
        message = QStringLiteral("ファイル %1 に録音を保存できません (%2)").arg(target, saveError);
    if (!broke.isEmpty()) {
        message = saveError.isEmpty()
                      ? QStringLiteral("録音が途中で切れました。\n%1\nファイル %2 にはそこまでの録音を保存しました。")
                            .arg(broke, displayPath(file_->savedPath()))
                      : QStringLiteral("録音が途中で切れました。\n%1\n%2").arg(broke, message);
    }
    const bool complete = message.isEmpty();
    post([this, complete, message] { emit finished(complete, message); });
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

TakeFactory realTimeTakes()
{
    struct Shared
    {
        std::unique_ptr<Synthesizer> synthesizer;
        std::shared_ptr<SoundServerConnection> server;
    };
    auto shared = std::make_shared<Shared>();
    return [shared](const TakeRequest &request) -> std::unique_ptr<Take> {
        if (!shared->synthesizer)
            shared->synthesizer = std::make_unique<Synthesizer>(Synthesizer::defaultSoundFont());
        return std::make_unique<RealTimeTake>(*shared->synthesizer, shared->server, request);
    };
}
