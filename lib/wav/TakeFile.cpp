#include "wav/TakeFile.h"

#include "core/FileNames.h"
#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "wav/TakeEncoder.h"
#include "wav/TakeFileNames.h"
#include "wav/WavSeedFile.h"

#include <sndfile.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const mode_t startupUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// How stale the file may be when the program is killed: the header's sizes,
// and the data that reached the disk should the power go.
constexpr auto headerInterval = 500ms;
constexpr auto syncInterval = 3s;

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

// What the temporary may grow to with this many frames in it, for its
// record: no format writes more than 4 bytes a sample, nor a header of 64 KiB.
static int64_t sizeBoundFor(int64_t frames, int channels)
{
    return 65536 + frames * channels * 4;
}

unsigned processUmask()
{
    return startupUmask;
}

struct TakeFile::Data
{
    int folderFd = -1;
    QByteArray temporaryName;       // in the folder; empty once it is not ours
    QByteArray temporaryPath;       // for messages
    int fd = -1;
    std::unique_ptr<TakeRecord> record;
    std::unique_ptr<SNDFILE, SndfileCloser> wav;    // writes through fd
    bool keepTemporary = false;
    // Once a take kept in floats is encoded, the recording it was made
    // from, removed when the encoded file is saved or kept.
    int recordingFd = -1;
    QByteArray recordingName;
    QByteArray partialFrame;
    Clock::time_point headerWritten = Clock::now();
    Clock::time_point synced = Clock::now();

    ~Data()
    {
        wav.reset();
        // Only the file this take made, never whatever has its name now.
        if (!keepTemporary && !temporaryName.isEmpty() && names(folderFd, temporaryName, fd))
            ::unlinkat(folderFd, temporaryName.constData(), 0);
        if (fd >= 0)
            ::close(fd);
        if (!recordingName.isEmpty() && names(folderFd, recordingName, recordingFd))
            ::unlinkat(folderFd, recordingName.constData(), 0);
        if (recordingFd >= 0)
            ::close(recordingFd);
        if (folderFd >= 0)
            ::close(folderFd);
    }
};

TakeFile::TakeFile(const QByteArray &target, const SoundSettings &sound, TakeKind kind)
    : d(std::make_unique<Data>()), target_(target), sound_(sound),
      keepsFloats_(keptInFloats(sound))
{
    auto cannotCreate = [&target](const QString &why) {
        return UserError(QStringLiteral("ファイル %1 を作成できません (%2)").arg(displayPath(target), why));
    };
    if (target.isEmpty())
        throw cannotCreate(systemReason(ENOENT));
    requireExtension(target, {"wav", "flac", "ogg"});
    const QByteArray folder = folderOf(target);
    const QByteArray name = nameOf(target);
    d->folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folderFd < 0)
        throw cannotCreate(systemReason(errno));
    // Checked now, or the whole take would be recorded for nothing.
    const long nameMax = ::fpathconf(d->folderFd, _PC_NAME_MAX);
    if (name.isEmpty() || (nameMax > 0 && name.size() > nameMax))
        throw cannotCreate(systemReason(name.isEmpty() ? ENOENT : ENAMETOOLONG));
    struct stat existing;
    if (::fstatat(d->folderFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode)
        && !S_ISLNK(existing.st_mode))
        throw cannotCreate(S_ISDIR(existing.st_mode) ? systemReason(EISDIR)
                                                      : QStringLiteral("通常のファイルではありません"));

    // Whatever the take becomes, while it is recorded it is a WAV file.
    d->fd = createTemporary(d->folderFd, "wav", d->temporaryName);
    if (d->fd < 0)
        throw cannotCreate(QStringLiteral("一時ファイルを作れません: %1").arg(systemReason(errno)));
    d->temporaryPath = besideTarget(target, d->temporaryName);

    // The record names the files as any later start finds them.
    char *real = ::realpath(folder.constData(), nullptr);
    const QByteArray absoluteFolder = real ? QByteArray(real) : folder;
    std::free(real);
    d->record = std::make_unique<TakeRecord>(kind, absoluteFolder + '/' + d->temporaryName, d->fd,
                                             absoluteFolder + '/' + name);

    // The seed header comes first and is where the recording format comes from.
    try {
        writeSeedHeader(d->fd, d->temporaryPath);
    } catch (const UserError &error) {
        throw cannotCreate(error.message());
    }
    QByteArray seed(int(WavSeedHeader.size()), '\0');
    if (::pread(d->fd, seed.data(), size_t(seed.size()), 0) != seed.size())
        throw cannotCreate(systemReason(errno));
    WavHeaderResult header = readWavHeader(seed);
    if (!header.format)
        throw cannotCreate(header.problem);
    // The seed gives the rate of the default sound; the user's rate wins.
    header.format->sampleRate = sound.sampleRate;
    const QString unsupported = unsupportedRecordingFormat(*header.format);
    if (!unsupported.isEmpty())
        throw cannotCreate(unsupported);
    format_ = *header.format;

    // A plain PCM WAV, the form every reader knows. (RF64, even downgraded,
    // writes an extensible format chunk that some readers refuse.)
    SF_INFO info{};
    info.samplerate = format_.sampleRate;
    info.channels = format_.channels;
    info.format = SF_FORMAT_WAV | (keepsFloats_ ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    // libsndfile writes its own header over the seed; nothing of the seed
    // may be left behind a take shorter than the seed.
    if (::lseek(d->fd, 0, SEEK_SET) != 0 || ::ftruncate(d->fd, 0) != 0)
        throw cannotCreate(systemReason(errno));
    d->wav.reset(sf_open_fd(d->fd, SFM_WRITE, &info, SF_FALSE));
    if (!d->wav)
        throw cannotCreate(QString::fromLocal8Bit(sf_strerror(nullptr)));
    // The recording keeps sound above full scale; the encoding clips it.
    sf_command(d->wav.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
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
    const sf_count_t frames = sf_count_t(whole / frameBytes);
    if (const QString full = checkRoomFor(frames); !full.isEmpty())
        return full;
    d->record->allowSize(sizeBoundFor(framesWritten_ + frames, format_.channels));
    if (whole > 0) {
        errno = 0;
        // Into floats libsndfile converts the samples; 16 bits go as they are.
        const sf_count_t written = keepsFloats_
                                       ? sf_writef_short(d->wav.get(), reinterpret_cast<const short *>(next), frames)
                                       : sf_write_raw(d->wav.get(), next, sf_count_t(whole)) / sf_count_t(frameBytes);
        if (written > 0)
            framesWritten_ += written;
        if (written != frames)
            return errno != 0 ? systemReason(errno) : QString::fromLocal8Bit(sf_strerror(d->wav.get()));
    }
    d->partialFrame.append(next + whole, qsizetype(bytes - whole));
    return keepValid();
}

QString TakeFile::writeFloat(const float *samples, int frames)
{
    if (!d->wav)
        return QStringLiteral("ファイルは既に閉じています");
    if (const QString full = checkRoomFor(frames); !full.isEmpty())
        return full;
    d->record->allowSize(sizeBoundFor(framesWritten_ + frames, format_.channels));
    errno = 0;
    const sf_count_t written = sf_writef_float(d->wav.get(), samples, frames);
    if (written > 0)
        framesWritten_ += written;
    if (written != frames)
        return errno != 0 ? systemReason(errno) : QString::fromLocal8Bit(sf_strerror(d->wav.get()));
    return keepValid();
}

// A RIFF file counts its length in 32 bits: that is where a take ends.
QString TakeFile::checkRoomFor(int64_t frames) const
{
    const int64_t frameBytes = int64_t(format_.channels) * (keepsFloats_ ? 4 : 2);
    if ((framesWritten_ + frames) * frameBytes > maxDataBytes)
        return QStringLiteral("WAV ファイルの大きさの上限 (4 GiB) に達しました");
    return {};
}

QString TakeFile::keepValid()
{
    // Kept valid as it grows: a program killed now leaves a file that
    // says how much it holds.
    const Clock::time_point now = Clock::now();
    if (now - d->headerWritten >= headerInterval) {
        d->headerWritten = now;
        sf_command(d->wav.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    if (now - d->synced >= syncInterval) {
        d->synced = now;
        if (::fdatasync(d->fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)
            return systemReason(errno);
    }
    return {};
}

QString TakeFile::save(Ending ending)
{
    auto keep = [this](const QString &why) {
        d->keepTemporary = true;
        // Its folder may have gone, and the file with it.
        if (d->temporaryName.isEmpty() || !names(d->folderFd, d->temporaryName, d->fd))
            return why;
        return QStringLiteral("%1。録音は一時ファイル %2 に残っています").arg(why, displayPath(d->temporaryPath));
    };
    // The name is no longer the take's: it gets a new one from the descriptor.
    auto rename = [this, ending](const QString &why) {
        d->keepTemporary = true;
        d->temporaryName.clear();
        const QByteArray path = linkUnderFreeName(d->fd, d->folderFd, target_, ending);
        if (path.isEmpty())
            return QStringLiteral("%1。録音に名前を付けられません (%2)").arg(why, systemReason(errno));
        ::fsync(d->folderFd);
        savedPath_ = path;
        return QStringLiteral("%1。録音はファイル %2 に保存しました").arg(why, displayPath(path));
    };
    if (!d->wav)
        return keep(QStringLiteral("ファイルは既に閉じています"));
    // Completing the header rewrites bytes that are already on disk, so it
    // works on a full disk too.
    if (sf_close(d->wav.release()) != 0)
        return keep(QStringLiteral("ヘッダーを書き込めません"));
    if (keepsFloats_) {
        if (const QString why = encode(); !why.isEmpty())
            return keep(why);
    }
    // The temporary file was made private; the take gets the mode that a
    // file made by the user would have, or keeps the one the target had.
    const QByteArray name = nameOf(target_);
    struct stat existing;
    const bool exists = ::fstatat(d->folderFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    const mode_t mode = exists && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : 0666 & ~startupUmask;
    if (::fchmod(d->fd, mode) != 0)
        return keep(systemReason(errno));
    if (const int error = syncFile(d->fd))
        return keep(systemReason(error));

    const QString taken = QStringLiteral("一時ファイル %1 が別のものに置き換えられていました").arg(displayPath(d->temporaryPath));
    if (!names(d->folderFd, d->temporaryName, d->fd))
        return rename(taken);
    const char *from = d->temporaryName.constData();
    QByteArray savedName = name;
    int moved = ending == Ending::Complete
                    ? ::renameat(d->folderFd, from, d->folderFd, name.constData())
                    : ::renameat2(d->folderFd, from, d->folderFd, name.constData(), RENAME_NOREPLACE);
    if (moved != 0 && ending == Ending::Partial && (errno == EEXIST || errno == EINVAL || errno == ENOSYS)) {
        // Beside the file that is there, by a second name and then without
        // the first: nothing is ever replaced.
        const QByteArray path = linkUnderFreeName(d->fd, d->folderFd, target_, ending);
        if (path.isEmpty())
            return keep(systemReason(errno));
        savedName = nameOf(path);
        if (names(d->folderFd, d->temporaryName, d->fd))
            ::unlinkat(d->folderFd, from, 0);
        moved = 0;
    }
    if (moved != 0)
        return keep(systemReason(errno));
    d->temporaryName.clear();
    // Whatever took the temporary's place between the look and the rename
    // went to the target instead of the take: say so, and name the take.
    if (!names(d->folderFd, savedName, d->fd))
        return rename(taken);
    savedPath_ = besideTarget(target_, savedName);
    ::fsync(d->folderFd);
    return {};
}

// The recording, complete, made into the chosen format in a second
// temporary file, which is saved in its place. Until that one has its name
// the recording stays, and with it what a crash would recover.
QString TakeFile::encode()
{
    QByteArray name;
    const int fd = createTemporary(d->folderFd, extensionOf(sound_.fileFormat).toUtf8(), name);
    if (fd < 0)
        return QStringLiteral("一時ファイルを作れません: %1").arg(systemReason(errno));
    d->record->addEncodingTemporary(name, fd);
    QString why = encodeTake(d->fd, fd, sound_);
    if (why.isEmpty()) {
        if (const int error = syncFile(fd))
            why = systemReason(error);
    }
    if (!why.isEmpty()) {
        ::unlinkat(d->folderFd, name.constData(), 0);
        ::close(fd);
        return QStringLiteral("%1 に変換できません (%2)").arg(displayNameOf(sound_.fileFormat), why);
    }
    d->recordingFd = std::exchange(d->fd, fd);
    d->recordingName = std::exchange(d->temporaryName, name);
    d->temporaryPath = besideTarget(target_, name);
    return {};
}
