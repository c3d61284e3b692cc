#include "audiofile/TakeFile.h"

#include "core/FileNames.h"
#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/Normalizer.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/WavSeedFile.h"

#include <QCoreApplication>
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

namespace sorvane {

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

} // namespace

// What the temporary may grow to with this many frames in it, for its
// record: no format writes more than 4 bytes a sample, nor a header of 64 KiB.
static int64_t sizeBoundFor(int64_t frames, int channels)
{
    return 65536 + frames * channels * 4;
}

QString TakeFile::tagsLeftOutText(const QString &leftOut) const
{
    if (leftOut.isEmpty())
        return {};
    return QCoreApplication::translate("TakeFile", "ファイル %1 のタグには MIDI ファイルの%2を入れていません (%3 のタグは Latin-1 の文字しか持てません)")
        .arg(displayPath(target_), leftOut, displayNameOf(sound_.fileFormat));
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
    std::unique_ptr<AudioFileWriter> writer;    // writes through fd
    bool keepTemporary = false;
    // Once a normalised take is made into its format, the recording it was
    // made from, removed when the normalised file is saved or kept.
    int recordingFd = -1;
    QByteArray recordingName;
    // What finish() came to: done, and why it failed (stopped: gave up).
    bool finished = false;
    bool finishStopped = false;
    bool saveTried = false;
    QString finishFailure;
    Clock::time_point headerWritten = Clock::now();
    Clock::time_point synced = Clock::now();

    ~Data()
    {
        writer.reset();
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

TakeFile::TakeFile(const QByteArray &target, const SoundSettings &sound, int64_t maxFrames, TakeKind kind,
                   const FileTags &tags)
    : d(std::make_unique<Data>()), target_(target), tags_(tags), format_{sound.sampleRate, 2, SampleFormat::Float32},
      sound_(sound)
{
    auto cannotCreate = [&target](const QString &why) {
        return UserError(QCoreApplication::translate("TakeFile", "ファイル %1 を作成できません (%2)").arg(displayPath(target), why));
    };
    if (target.isEmpty())
        throw cannotCreate(systemReason(ENOENT));
    requireExtension(target, allFileExtensions());
    if (const int only = rowOf(sound.fileFormat).onlyRate; only > 0 && sound.sampleRate != only)
        throw cannotCreate(QCoreApplication::translate("TakeFile", "%1 は %2 Hz でしか作れません").arg(displayNameOf(sound.fileFormat)).arg(only));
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
                                                      : QCoreApplication::translate("TakeFile", "通常のファイルではありません"));

    // A normalised take is recorded in floats, every other in its own format.
    const FileFormat recorded = sound.normalize ? FileFormat::WavFloat32 : sound.fileFormat;
    // The record names the files as any later start finds them; the file
    // gets its name only once its record is there.
    char *real = ::realpath(folder.constData(), nullptr);
    const QByteArray absoluteFolder = real ? QByteArray(real) : folder;
    std::free(real);
    d->fd = createNamedAfter(d->folderFd, extensionOf(recorded).toUtf8(), d->temporaryName,
                             [&](const QByteArray &temporaryName, int fd) {
                                 d->record.reset();
                                 d->record = std::make_unique<TakeRecord>(kind, absoluteFolder + '/' + temporaryName,
                                                                          fd, absoluteFolder + '/' + name);
                             });
    if (d->fd < 0)
        throw cannotCreate(QCoreApplication::translate("TakeFile", "一時ファイルを作れません: %1").arg(systemReason(errno)));
    d->temporaryPath = besideTarget(target, d->temporaryName);

    // The seed header comes first; the file in its format is then started
    // over it, nothing of the seed left behind a take shorter than it.
    try {
        writeSeedHeader(d->fd, d->temporaryPath);
    } catch (const UserError &error) {
        throw cannotCreate(error.message());
    }
    QString why;
    d->writer = AudioFileWriter::open(d->fd, recorded, format_.sampleRate, format_.channels, maxFrames, why, tags,
                                      sound.quality);
    if (!d->writer)
        throw cannotCreate(why);
    if (!sound.normalize)
        tagsNotice_ = tagsLeftOutText(d->writer->tagsLeftOut());
}

TakeFile::~TakeFile() = default;

void TakeFile::discard()
{
    d->keepTemporary = false;
}

QString TakeFile::markLoop(int64_t start, int64_t end)
{
    if (!d->writer)
        return QCoreApplication::translate("TakeFile", "ファイルは既に閉じています");
    return d->writer->markLoop(start, end);
}

QString TakeFile::write(const float *samples, int frames)
{
    if (!d->writer)
        return QCoreApplication::translate("TakeFile", "ファイルは既に閉じています");
    d->record->allowSize(sizeBoundFor(framesWritten_ + frames, format_.channels));
    const QString error = d->writer->write(samples, frames);
    framesWritten_ = d->writer->framesWritten();
    return error.isEmpty() ? keepValid() : error;
}

QString TakeFile::keepValid()
{
    // Kept valid as it grows: a program killed now leaves a file that
    // says how much it holds.
    const Clock::time_point now = Clock::now();
    if (now - d->headerWritten >= headerInterval) {
        d->headerWritten = now;
        d->writer->updateHeader();
    }
    if (now - d->synced >= syncInterval) {
        d->synced = now;
        if (::fdatasync(d->fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)
            return systemReason(errno);
    }
    return {};
}

void TakeFile::syncFolder()
{
    if (d->folderFd >= 0)
        ::fsync(d->folderFd);
}

QString TakeFile::save(Ending ending, const std::atomic<bool> *stop, FolderSync folderSync)
{
    auto keep = [this](const QString &why) {
        d->keepTemporary = true;
        // Its folder may have gone, and the file with it.
        if (d->temporaryName.isEmpty() || !names(d->folderFd, d->temporaryName, d->fd))
            return why;
        return QCoreApplication::translate("TakeFile", "%1。録音は一時ファイル %2 に残っています").arg(why, displayPath(d->temporaryPath));
    };
    // The name is no longer the take's: it gets a new one from the descriptor.
    auto rename = [this, ending, folderSync](const QString &why) {
        d->keepTemporary = true;
        d->temporaryName.clear();
        const QByteArray path = linkUnderFreeName(d->fd, d->folderFd, target_, ending);
        if (path.isEmpty())
            return QCoreApplication::translate("TakeFile", "%1。録音に名前を付けられません (%2)").arg(why, systemReason(errno));
        if (folderSync == FolderSync::Now)
            ::fsync(d->folderFd);
        savedPath_ = path;
        return QCoreApplication::translate("TakeFile", "%1。録音はファイル %2 に保存しました").arg(why, displayPath(path));
    };
    if (std::exchange(d->saveTried, true))
        return keep(QCoreApplication::translate("TakeFile", "ファイルは既に閉じています"));
    if (!d->finished)
        finish(stop);
    if (!d->finishFailure.isEmpty()) {
        // Given up on the way: the caller drops the take, temporaries and all.
        return d->finishStopped ? d->finishFailure : keep(d->finishFailure);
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

    const QString taken = QCoreApplication::translate("TakeFile", "一時ファイル %1 が別のものに置き換えられていました").arg(displayPath(d->temporaryPath));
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
    if (folderSync == FolderSync::Now)
        ::fsync(d->folderFd);
    return {};
}

QString TakeFile::finish(const std::atomic<bool> *stop, const NormalizedTake *gain)
{
    if (d->finished)
        return d->finishFailure;
    d->finished = true;
    if (!d->writer) {
        d->finishFailure = QCoreApplication::translate("TakeFile", "ファイルは既に閉じています");
        return d->finishFailure;
    }
    const std::unique_ptr<AudioFileWriter> writer = std::exchange(d->writer, nullptr);
    d->finishFailure = writer->close();
    decodedPeak_ = writer->decodedPeak();
    if (d->finishFailure.isEmpty() && sound_.normalize) {
        d->finishFailure = normalize(stop, gain);
        d->finishStopped = !d->finishFailure.isEmpty() && stop && *stop;
    }
    return d->finishFailure;
}

// The recording, complete, normalised into the chosen format in a second
// temporary file, which is saved in its place. Until that one has its name
// the recording stays, and with it what a crash would recover.
QString TakeFile::normalize(const std::atomic<bool> *stop, const NormalizedTake *gain)
{
    QByteArray name;
    const int fd = createTemporary(d->folderFd, extensionOf(sound_.fileFormat).toUtf8(), name);
    if (fd < 0)
        return QCoreApplication::translate("TakeFile", "一時ファイルを作れません: %1").arg(systemReason(errno));
    d->record->addEncodingTemporary(name, fd);
    NormalizedTake made;
    QString why = normalizeTake(d->fd, fd, sound_, tags_, made, stop, gain);
    if (why.isEmpty()) {
        if (const int error = syncFile(fd))
            why = systemReason(error);
    }
    if (!why.isEmpty()) {
        ::unlinkat(d->folderFd, name.constData(), 0);
        ::close(fd);
        return QCoreApplication::translate("TakeFile", "%1 に変換できません (%2)").arg(displayNameOf(sound_.fileFormat), why);
    }
    tagsNotice_ = tagsLeftOutText(made.tagsLeftOut);
    appliedGainDb_ = made.gainDb;
    decodedPeak_ = made.decodedPeak;
    if (made.heldByCeiling) {
        loudnessNotice_ = QCoreApplication::translate("TakeFile", "ファイル %1 はピークが %2 dBFS を超えないよう、目標の %3 LUFS より小さい %4 LUFS にしました")
                                 .arg(displayPath(target_))
                                 .arg(SoundSettings::normalizedPeakDb)
                                 .arg(sound_.loudnessTarget)
                                 .arg(made.loudness, 0, 'f', 1);
    }
    d->recordingFd = std::exchange(d->fd, fd);
    d->recordingName = std::exchange(d->temporaryName, name);
    d->temporaryPath = besideTarget(target_, name);
    return {};
}

} // namespace sorvane
