#include "media/SequencerDevice.h"

#include "media/PulseStream.h"
#include "media/SmfCheck.h"
#include "media/SynthRenderer.h"
#include "media/UserError.h"

#include <QFile>
#include <chrono>
#include <vector>

namespace {

// Nobody plays along with the synthesiser, so latency costs nothing and a
// dropout ruins a take: half a second of buffer in the server.
constexpr double playbackBufferSeconds = 0.5;
constexpr int leadInFrames = SynthRenderer::sampleRate * 80 / 1000;

QByteArray readMidiFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.exists())
        throw MediaDeviceError(QStringLiteral("ファイル %1 が見つかりません").arg(displayPath(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw MediaDeviceError(QStringLiteral("ファイル %1 を開けません (%2)")
                                   .arg(displayPath(path), file.errorString()));
    // Standard MIDI Files are small; anything past this is not one.
    constexpr qint64 maxBytes = 64 * 1024 * 1024;
    if (file.size() > maxBytes)
        throw MediaDeviceError(QStringLiteral("ファイル %1 は MIDI ファイルとして大きすぎます").arg(displayPath(path)));
    return file.readAll();
}

} // namespace

SequencerDevice::SequencerDevice(const QByteArray &path, const QByteArray &soundFont)
    : soundFont_(soundFont), midi_(readMidiFile(path))
{
    const SmfCheckResult check = checkStandardMidiFile(midi_);
    if (!check.info)
        throw MediaDeviceError(QStringLiteral("ファイル %1 を再生できません: %2")
                                   .arg(displayPath(path), check.problem));
    try {
        renderer_ = std::make_unique<SynthRenderer>(midi_, soundFont_);
        stream_ = std::make_unique<PulseStream>(PulseStream::Direction::Playback, PulseStream::Format{},
                                                "MIDI playback", playbackBufferSeconds, 0.0);
    } catch (const MediaDeviceError &error) {
        throw MediaDeviceError(QStringLiteral("ファイル %1 を再生できません: %2").arg(displayPath(path), error.message()));
    }
}

SequencerDevice::~SequencerDevice()
{
    stop();
}

DeviceResult SequencerDevice::play(Finished finished)
{
    finished_.set(std::move(finished));
    if (running_)
        return DeviceResult::success();     // already playing: goes on
    if (thread_.joinable())
        joinThread();   // a previous playback that already ended by itself
    if (renderer_->finished())
        renderer_ = std::make_unique<SynthRenderer>(midi_, soundFont_);   // rewind
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return DeviceResult::success();
}

DeviceResult SequencerDevice::record(Finished)
{
    return DeviceResult::failure(QStringLiteral("MIDI シーケンサーでは録音できません"));
}

DeviceResult SequencerDevice::stop()
{
    if (!thread_.joinable())
        return DeviceResult::success();
    stopRequested_ = true;
    joinThread();
    const QString error = stream_->flush();
    return error.isEmpty() ? DeviceResult::success() : DeviceResult::failure(error);
}

DeviceResult SequencerDevice::save(const QByteArray &)
{
    return DeviceResult::failure(QStringLiteral("MIDI シーケンサーは保存できません"));
}

void SequencerDevice::joinThread()
{
    thread_.join();
    thread_ = std::thread();
}

// Render thread: reports how the playback ended, unless it was stopped.
void SequencerDevice::run()
{
    const RunningFlag running(running_);
    const QString error = playToTheEnd();
    if (stopRequested_)
        return;
    if (error.isEmpty())
        finished_.call(true, {});
    else
        finished_.call(false, QStringLiteral("MIDI の再生が途中で止まりました (%1)").arg(error));
}

// Fills the server's buffer block by block, paced by the blocking writes,
// until the renderer reports the end of the tail and the server has played
// it all. Returns the server's reason for a failure.
QString SequencerDevice::playToTheEnd()
{
    // Silence first: when a new stream joins a running sink, the server
    // rewinds the sink, and a monitor being recorded loses the first 20 to
    // 40 ms that were mixed in. The loss falls on this lead-in, not the music.
    const std::vector<int16_t> leadIn(size_t(leadInFrames * SynthRenderer::channels));
    QString error = stream_->write(leadIn.data(), leadIn.size() * sizeof(int16_t));
    std::vector<int16_t> block(size_t(SynthRenderer::blockFrames * SynthRenderer::channels));
    while (error.isEmpty() && !stopRequested_ && !renderer_->finished()) {
        renderer_->renderBlock(block.data());
        error = stream_->write(block.data(), block.size() * sizeof(int16_t));
    }
    if (!error.isEmpty() || stopRequested_)
        return error;
    return stream_->drain();
}
