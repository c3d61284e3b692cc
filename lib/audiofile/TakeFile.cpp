#include "audiofile/TakeFile.h"

#include "core/FileNames.h"
#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "audiofile/AudioFileWriter.h"
#include "audiofile/Normalizer.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/TakeFile_p.h"
#include "audiofile/WavSeedFile.h"

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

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

// What the temporary may grow to with this many frames in it, for its
// record: no format writes more than 4 bytes a sample, nor a header of 64 KiB.
int64_t sizeBoundFor(int64_t frames, int channels)
{
    return 65536 + frames * channels * 4;
}

UserError cannotCreate(const QByteArray &target, const QString &why)
{
    return UserError(QCoreApplication::translate("TakeFile", "ファイル %1 を作成できません (%2)").arg(displayPath(target), why));
}

// Opens the target's folder once the target is found fit for a take: checked
// now, or the whole take would be recorded for nothing.
Descriptor openTargetFolder(const QByteArray &target, const SoundSettings &sound)
{
    if (target.isEmpty())
        throw cannotCreate(target, systemReason(ENOENT));
    requireExtension(target, allFileExtensions());
    if (const int only = rowOf(sound.fileFormat).onlyRate; only > 0 && sound.sampleRate != only)
        throw cannotCreate(target, QCoreApplication::translate("TakeFile", "%1 は %2 Hz でしか作れません").arg(displayNameOf(sound.fileFormat)).arg(only));
    Descriptor folder{::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0)
        throw cannotCreate(target, systemReason(errno));
    const QByteArray name = nameOf(target);
    const long nameMax = ::fpathconf(folder.fd, _PC_NAME_MAX);
    if (name.isEmpty() || (nameMax > 0 && name.size() > nameMax))
        throw cannotCreate(target, systemReason(name.isEmpty() ? ENOENT : ENAMETOOLONG));
    struct stat existing;
    if (::fstatat(folder.fd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode)
        && !S_ISLNK(existing.st_mode))
        throw cannotCreate(target, S_ISDIR(existing.st_mode) ? systemReason(EISDIR)
                                                             : QCoreApplication::translate("TakeFile", "通常のファイルではありません"));
    return folder;
}

// The folder as a path without links, as any later start finds it.
QByteArray absoluteFolderOf(const QByteArray &target)
{
    const QByteArray folder = folderOf(target);
    char *real = ::realpath(folder.constData(), nullptr);
    const QByteArray absolute = real ? QByteArray(real) : folder;
    std::free(real);
    return absolute;
}

} // namespace

unsigned processUmask()
{
    return startupUmask;
}

QString TakeFile::tagsLeftOutText(const QString &leftOut) const
{
    if (leftOut.isEmpty())
        return {};
    return QCoreApplication::translate("TakeFile", "ファイル %1 のタグには MIDI ファイルの%2を入れていません (%3 のタグは Latin-1 の文字しか持てません)")
        .arg(displayPath(target_), leftOut, displayNameOf(sound_.fileFormat));
}

TakeFile::TakeFile(const QByteArray &target, const SoundSettings &sound, int64_t maxFrames, TakeKind kind,
                   const FileTags &tags)
    : d(std::make_unique<Data>()), target_(target), tags_(tags), format_{sound.sampleRate, 2, SampleFormat::Float32},
      sound_(sound)
{
    d->folder = openTargetFolder(target, sound);

    // A normalised take is recorded in floats, every other in its own format.
    const FileFormat recorded = sound.normalize ? FileFormat::WavFloat32 : sound.fileFormat;
    // The record names the files as any later start finds them; the file
    // gets its name only once its record is there.
    const QByteArray absoluteFolder = absoluteFolderOf(target);
    const QByteArray name = nameOf(target);
    d->temporary.fd = createNamedAfter(d->folder.fd, extensionOf(recorded).toUtf8(), d->temporaryName,
                                       [&](const QByteArray &temporaryName, int fd) {
                                           d->record.reset();
                                           d->record = std::make_unique<TakeRecord>(
                                               kind, absoluteFolder + '/' + temporaryName, fd, absoluteFolder + '/' + name);
                                       });
    if (d->temporary.fd < 0)
        throw cannotCreate(target, QCoreApplication::translate("TakeFile", "一時ファイルを作れません: %1").arg(systemReason(errno)));
    d->temporaryPath = besideTarget(target, d->temporaryName);

    // The seed header comes first; the file in its format is then started
    // over it, nothing of the seed left behind a take shorter than it.
    try {
        writeSeedHeader(d->temporary.fd, d->temporaryPath);
    } catch (const UserError &error) {
        throw cannotCreate(target, error.message());
    }
    AudioFileOpening opening = AudioFileWriter::open(d->temporary.fd, recorded, format_.sampleRate, format_.channels,
                                                     maxFrames, tags, sound.quality);
    if (!opening.writer)
        throw cannotCreate(target, opening.problem);
    d->writer = std::move(opening.writer);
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
        if (::fdatasync(d->temporary.fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)
            return systemReason(errno);
    }
    return {};
}

void TakeFile::syncFolder()
{
    if (d->folder.fd >= 0)
        ::fsync(d->folder.fd);
}

QString TakeFile::closeRecording()
{
    if (d->recordingClosed)
        return d->closeFailure;
    d->recordingClosed = true;
    if (!d->writer) {
        d->closeFailure = QCoreApplication::translate("TakeFile", "ファイルは既に閉じています");
        return d->closeFailure;
    }
    const std::unique_ptr<AudioFileWriter> writer = std::exchange(d->writer, nullptr);
    d->closeFailure = writer->close();
    decodedPeak_ = writer->decodedPeak();
    return d->closeFailure;
}

int TakeFile::closedRecording()
{
    return sound_.normalize && closeRecording().isEmpty() && !d->finished ? d->temporary.fd : -1;
}

QString TakeFile::finish(const std::atomic<bool> *stop, const NormalizedTake *gain)
{
    if (d->finished)
        return d->finishFailure;
    d->finished = true;
    d->finishFailure = closeRecording();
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
    Descriptor encoding{createTemporary(d->folder.fd, extensionOf(sound_.fileFormat).toUtf8(), name)};
    if (encoding.fd < 0)
        return QCoreApplication::translate("TakeFile", "一時ファイルを作れません: %1").arg(systemReason(errno));
    d->record->addEncodingTemporary(name, encoding.fd);
    NormalizedTake made = normalizeTake(d->temporary.fd, encoding.fd, sound_, tags_, stop, gain);
    if (made.problem.isEmpty()) {
        if (const int error = syncFile(encoding.fd))
            made.problem = systemReason(error);
    }
    if (!made.problem.isEmpty()) {
        ::unlinkat(d->folder.fd, name.constData(), 0);
        return QCoreApplication::translate("TakeFile", "%1 に変換できません (%2)").arg(displayNameOf(sound_.fileFormat), made.problem);
    }
    tagsNotice_ = tagsLeftOutText(made.tagsLeftOut);
    appliedGainDb_ = made.gainDb;
    decodedPeak_ = made.decodedPeak;
    if (made.limiter)
        limiting_ = {made.limitedDb, made.loudness, made.peakDb};
    if (made.heldByCeiling && made.limiter) {
        loudnessNotice_ = QCoreApplication::translate("TakeFile", "ファイル %1 はリミッターでピークを %2 dB 下げても目標の %3 LUFS に届かず、%4 LUFS にしました")
                                 .arg(displayPath(target_))
                                 .arg(made.limitedDb, 0, 'f', 1)
                                 .arg(sound_.loudnessTarget)
                                 .arg(made.loudness, 0, 'f', 1);
    } else if (made.heldByCeiling) {
        loudnessNotice_ = QCoreApplication::translate("TakeFile", "ファイル %1 はピークが %2 dBFS を超えないよう、目標の %3 LUFS より小さい %4 LUFS にしました")
                                 .arg(displayPath(target_))
                                 .arg(SoundSettings::normalizedPeakDb)
                                 .arg(sound_.loudnessTarget)
                                 .arg(made.loudness, 0, 'f', 1);
    }
    d->recording = std::exchange(d->temporary, std::move(encoding));
    d->recordingName = std::exchange(d->temporaryName, name);
    d->temporaryPath = besideTarget(target_, name);
    return {};
}

} // namespace sorvane
