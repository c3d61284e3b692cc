#include "wav/TakeFile.h"

#include "core/FileNames.h"
#include "core/FileSync.h"
#include "core/UserError.h"
#include "wav/WavSeedFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const mode_t startupUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct SndfileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};

} // namespace

// The RIFF size field is 32 bits; the header takes the rest.
constexpr sf_count_t maxDataBytes = 0xFFFFFFFFLL - 4096;

unsigned processUmask()
{
    return startupUmask;
}

struct TakeFile::Data
{
    QByteArray temporaryPath;
    int fd = -1;
    std::unique_ptr<SNDFILE, SndfileCloser> wav;    // writes through fd
    bool keepTemporary = false;
    QByteArray partialFrame;

    ~Data()
    {
        wav.reset();
        if (fd >= 0)
            ::close(fd);
        if (!keepTemporary && !temporaryPath.isEmpty())
            ::unlink(temporaryPath.constData());
    }
};

TakeFile::TakeFile(const QByteArray &target) : d(std::make_unique<Data>()), target_(target)
{
    auto cannotCreate = [&target](const QString &why) {
        return UserError(QStringLiteral("ファイル %1 を作成できません (%2)").arg(displayPath(target), why));
    };
    if (target.isEmpty())
        throw cannotCreate(systemReason(ENOENT));
    requireExtension(target, {"wav"});
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        throw cannotCreate(S_ISDIR(existing.st_mode) ? systemReason(EISDIR)
                                                      : QStringLiteral("通常のファイルではありません"));

    // A name of our own: the target's name may already be as long as a name
    // can be, and the user should recognise the file if it is ever left.
    QByteArray pattern = folderOf(target) + "/.sorvane-take-XXXXXX.wav";
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw cannotCreate(QStringLiteral("一時ファイルを作れません: %1").arg(systemReason(errno)));
    d->fd = fd;
    d->temporaryPath = pattern;

    // The seed header comes first and is where the recording format comes from.
    try {
        writeSeedFile(d->temporaryPath);
    } catch (const UserError &error) {
        throw cannotCreate(error.message());
    }
    const WavHeaderResult header = readWavHeader(
        QByteArray(reinterpret_cast<const char *>(WavSeedHeader.data()), int(WavSeedHeader.size())));
    if (!header.format)
        throw cannotCreate(header.problem);
    const QString unsupported = unsupportedRecordingFormat(*header.format);
    if (!unsupported.isEmpty())
        throw cannotCreate(unsupported);
    format_ = *header.format;

    // A plain PCM WAV, the form every reader knows. (RF64, even downgraded,
    // writes an extensible format chunk that some readers refuse.)
    SF_INFO info{};
    info.samplerate = format_.sampleRate;
    info.channels = format_.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // libsndfile writes its own header over the seed; nothing of the seed
    // may be left behind a take shorter than the seed.
    if (::lseek(d->fd, 0, SEEK_SET) != 0 || ::ftruncate(d->fd, 0) != 0)
        throw cannotCreate(systemReason(errno));
    d->wav.reset(sf_open_fd(d->fd, SFM_WRITE, &info, SF_FALSE));
    if (!d->wav)
        throw cannotCreate(QString::fromLocal8Bit(sf_strerror(nullptr)));
}

TakeFile::~TakeFile() = default;

QString TakeFile::write(const void *data, size_t bytes)
{
    if (!d->wav)
        return QStringLiteral("ファイルは既に閉じています");
    const auto frameBytes = size_t(format_.blockAlign);
    const char *next = static_cast<const char *>(data);
    if (!d->partialFrame.isEmpty()) {
        const size_t wanted = std::min(bytes, frameBytes - size_t(d->partialFrame.size()));
        d->partialFrame.append(next, qsizetype(wanted));
        next += wanted;
        bytes -= wanted;
        if (size_t(d->partialFrame.size()) < frameBytes)
            return {};
        const QByteArray frame = std::exchange(d->partialFrame, QByteArray());
        if (const QString error = write(frame.constData(), frame.size()); !error.isEmpty())
            return error;
    }
    const size_t whole = bytes / frameBytes * frameBytes;
    // A RIFF file counts its length in 32 bits: that is where a take ends.
    if (sf_count_t(framesWritten_) * sf_count_t(frameBytes) + sf_count_t(whole) > maxDataBytes)
        return QStringLiteral("WAV ファイルの大きさの上限 (4 GiB) に達しました");
    if (whole > 0) {
        errno = 0;
        const sf_count_t written = sf_write_raw(d->wav.get(), next, sf_count_t(whole));
        if (written > 0)
            framesWritten_ += written / sf_count_t(frameBytes);
        if (written != sf_count_t(whole))
            return errno != 0 ? systemReason(errno) : QString::fromLocal8Bit(sf_strerror(d->wav.get()));
    }
    d->partialFrame.append(next + whole, qsizetype(bytes - whole));
    return {};
}

QString TakeFile::save()
{
    auto keep = [this](const QString &why) {
        d->keepTemporary = true;
        // Its folder may have gone, and the file with it.
        if (::access(d->temporaryPath.constData(), F_OK) != 0)
            return why;
        return QStringLiteral("%1。録音は一時ファイル %2 に残っています").arg(why, displayPath(d->temporaryPath));
    };
    if (!d->wav)
        return keep(QStringLiteral("ファイルは既に閉じています"));
    // Completing the header rewrites bytes that are already on disk, so it
    // works on a full disk too.
    if (sf_close(d->wav.release()) != 0)
        return keep(QStringLiteral("ヘッダーを書き込めません"));
    // The temporary file was made private; the take gets the mode that a
    // file made by the user would have, or keeps the one the target had.
    struct stat existing;
    const bool regular = ::lstat(target_.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = regular ? existing.st_mode & 07777 : 0666 & ~startupUmask;
    if (::fchmod(d->fd, mode) != 0)
        return keep(systemReason(errno));
    if (const int error = syncFile(d->fd))
        return keep(systemReason(error));
    const int fd = std::exchange(d->fd, -1);
    if (::close(fd) != 0)
        return keep(systemReason(errno));
    if (::rename(d->temporaryPath.constData(), target_.constData()) != 0)
        return keep(systemReason(errno));
    d->temporaryPath.clear();
    syncFolderOf(target_);
    return {};
}
