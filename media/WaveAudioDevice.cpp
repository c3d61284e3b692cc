#include "media/WaveAudioDevice.h"

#include "media/PulseStream.h"
#include "media/UserError.h"

#include <sndfile.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fragment of 10 ms: stop() waits for at most one of them, and the server
// keeps whatever a late read has not fetched yet.
constexpr double fragmentSeconds = 0.01;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readHeaderBytes(const QByteArray &path)
{
    std::FILE *raw = std::fopen(path.constData(), "rb");
    if (!raw) {
        const int error = errno;
        if (error == ENOENT)
            throw MediaDeviceError(QStringLiteral("ファイル %1 が見つかりません").arg(displayPath(path)));
        throw MediaDeviceError(QStringLiteral("ファイル %1 を開けません (%2)")
                                   .arg(displayPath(path), systemReason(error)));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(raw, std::fclose);
    QByteArray bytes(4096, '\0');
    const size_t got = std::fread(bytes.data(), 1, size_t(bytes.size()), file.get());
    bytes.truncate(qsizetype(got));
    return bytes;
}

// A temporary file beside target, created exclusively: "<dir>/.<name>.<what>-XXXXXX".
int makeTemporaryBeside(const QByteArray &target, const char *what, QByteArray &pathOut)
{
    const QByteArray absolute = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absoluteFilePath());
    const int slash = absolute.lastIndexOf('/');
    QByteArray pattern = absolute.left(slash + 1) + '.' + absolute.mid(slash + 1) + '.' + what + "-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        pathOut = pattern;
    return fd;
}

} // namespace

WaveAudioDevice::WaveAudioDevice(const QByteArray &path)
{
    auto cannotRecord = [&path](const QString &why) {
        return MediaDeviceError(QStringLiteral("ファイル %1 に録音できません: %2").arg(displayPath(path), why));
    };
    const WavHeaderResult header = readWavHeader(readHeaderBytes(path));
    if (!header.format)
        throw cannotRecord(header.problem);
    const QString unsupported = unsupportedRecordingFormat(*header.format);
    if (!unsupported.isEmpty())
        throw cannotRecord(unsupported);
    format_ = *header.format;

    try {
        stream_ = openStream();   // fails here when no sound server can be reached
    } catch (const MediaDeviceError &error) {
        throw cannotRecord(error.message());
    }

    const int fd = makeTemporaryBeside(path, "capture", capturePath_);
    capture_.reset(fd < 0 ? nullptr : fdopen(fd, "w+b"));
    if (!capture_) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(capturePath_.constData());
        }
        throw cannotRecord(QStringLiteral("一時ファイルを作れません (%1)").arg(systemReason(error)));
    }
}

WaveAudioDevice::~WaveAudioDevice()
{
    stop();
    capture_.reset();
    ::unlink(capturePath_.constData());
}

DeviceResult WaveAudioDevice::play(Finished)
{
    return DeviceResult::failure(QStringLiteral("録音デバイスでは再生できません"));
}

DeviceResult WaveAudioDevice::record(Finished finished)
{
    finished_.set(std::move(finished));
    if (running_)
        return DeviceResult::success();     // already recording: goes on
    if (thread_.joinable())
        stop();     // a capture that broke off: start again after what it kept
    // A fresh stream captures from this moment on. (Flushing the stream that
    // opening made is no substitute: the server completes a flush later than
    // it acknowledges it, and takes the first fragment of the music with it.)
    try {
        stream_ = openStream();
    } catch (const MediaDeviceError &error) {
        return DeviceResult::failure(error.message());
    }
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return DeviceResult::success();
}

std::unique_ptr<PulseStream> WaveAudioDevice::openStream() const
{
    return std::make_unique<PulseStream>(PulseStream::Direction::Record,
                                         PulseStream::Format{format_.sampleRate, format_.channels},
                                         "WAV recording", 0.0, fragmentSeconds);
}

DeviceResult WaveAudioDevice::stop()
{
    if (!thread_.joinable())
        return DeviceResult::success();
    stopRequested_ = true;
    thread_.join();
    thread_ = std::thread();
    return DeviceResult::success();
}

// Capture thread: one fragment at a time from the server into the capture file.
void WaveAudioDevice::run()
{
    const RunningFlag running(running_);
    const size_t frameBytes = size_t(format_.blockAlign);
    const size_t fragmentBytes = size_t(fragmentSeconds * format_.sampleRate) * frameBytes;
    std::vector<char> fragment(fragmentBytes);
    while (!stopRequested_) {
        // Either way what was captured so far stays and can be saved; the save
        // then says that the recording is not complete.
        QString why;
        const QString error = stream_->read(fragment.data(), fragment.size());
        if (!error.isEmpty())
            why = QStringLiteral("録音が途中で切れました (%1)").arg(error);
        else if (std::fwrite(fragment.data(), 1, fragment.size(), capture_.get()) != fragment.size())
            why = QStringLiteral("録音データを一時ファイルに書き込めません (%1)").arg(systemReason(errno));
        if (!why.isEmpty()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                captureError_ = why;
            }
            finished_.call(false, why);
            return;
        }
    }
}

DeviceResult WaveAudioDevice::save(const QByteArray &path)
{
    if (path.isEmpty())
        return DeviceResult::success();
    stop();
    QString captureError;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        captureError = captureError_;
    }
    const QString error = writeWav(path);
    if (!error.isEmpty())
        return DeviceResult::failure(QStringLiteral("ファイル %1 に録音を保存できません (%2)")
                                         .arg(displayPath(path), error));
    if (!captureError.isEmpty())
        return DeviceResult::failure(QStringLiteral("ファイル %1 の録音は途中までしか保存できませんでした: %2")
                                         .arg(displayPath(path), captureError));
    return DeviceResult::success();
}

// Copies the raw capture into a WAV (RF64 only past 4 GiB) beside target and
// renames it over target once it is complete and on disk.
QString WaveAudioDevice::writeWav(const QByteArray &target)
{
    if (std::fflush(capture_.get()) != 0)
        return systemReason(errno);
    QByteArray temporaryPath;
    const int fd = makeTemporaryBeside(target, "save", temporaryPath);
    if (fd < 0)
        return systemReason(errno);
    std::unique_ptr<SNDFILE, int (*)(SNDFILE *)> wav(nullptr, sf_close);
    auto fail = [&](const QString &why) {
        wav.reset();    // before the descriptor it writes to is closed
        ::close(fd);
        ::unlink(temporaryPath.constData());
        return why;
    };

    // A RIFF file counts its size in 32 bits: past that only RF64 holds it.
    std::fseek(capture_.get(), 0, SEEK_END);
    const long capturedBytes = std::ftell(capture_.get());
    constexpr long riffLimit = 0xFFFFFFFFL - 1024;
    SF_INFO info{};
    info.samplerate = format_.sampleRate;
    info.channels = format_.channels;
    info.format = (capturedBytes > riffLimit ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    wav.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!wav)
        return fail(QString::fromLocal8Bit(sf_strerror(nullptr)));

    std::rewind(capture_.get());
    std::vector<char> chunk(size_t(format_.blockAlign) * 16384);
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), capture_.get());
        const size_t whole = got / size_t(format_.blockAlign) * size_t(format_.blockAlign);
        if (whole > 0 && sf_write_raw(wav.get(), chunk.data(), sf_count_t(whole)) != sf_count_t(whole))
            return fail(QString::fromLocal8Bit(sf_strerror(wav.get())));
        if (got < chunk.size())
            break;
    }
    std::fseek(capture_.get(), 0, SEEK_END);
    if (std::ferror(capture_.get()))
        return fail(QStringLiteral("一時ファイルを読めません"));
    if (sf_close(wav.release()) != 0)
        return fail(QStringLiteral("書き込みエラー"));
    // The temporary file was made private; the take gets the mode that a file
    // made by the user would have, or keeps the one the target had.
    struct stat existing;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~mask;
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(systemReason(errno));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        return systemReason(error);
    }
    if (std::rename(temporaryPath.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        return systemReason(error);
    }
    return {};
}
