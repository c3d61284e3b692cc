#include "audiofile/TakeRecovery.h"

#include "core/Descriptor.h"
#include "core/FileFormats.h"
#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "audiofile/SoundFile.h"
#include "audiofile/TakeFile.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/WavRepair.h"

#include <QCoreApplication>
#include <sndfile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane {

namespace {

// No take's file holds sound before it has grown past its header: a file
// this small that cannot be read was cut off in it.
constexpr off_t headerAllowance = 65536;

// The target's name with the extension of the temporary its take is in: a
// take recorded as a WAV is saved as one, whatever it was to become.
QByteArray withExtensionOf(const QByteArray &target, const QByteArray &temporaryName)
{
    const QByteArray extension = temporaryName.mid(temporaryName.lastIndexOf('.') + 1);
    const qsizetype slash = target.lastIndexOf('/');
    const qsizetype dot = target.lastIndexOf('.');
    if (dot <= slash + 1)
        return target + '.' + extension;
    if (target.mid(dot + 1).toLower() == extension)
        return target;
    return target.left(dot + 1) + extension;
}

// Whether the record names only temporaries of the kind this program makes
// (".sorvane-take-XXXXXX.wav", …), its take's in the target's folder, by
// an absolute path. A record that names anything else is not acted on.
bool namesOurTemporaries(const AbandonedTake &take)
{
    return take.temporaryPath.startsWith('/') && isTemporaryName(nameOf(take.temporaryPath))
           && folderOf(take.target) == folderOf(take.temporaryPath) && !nameOf(take.target).isEmpty()
           && (take.encodingName.isEmpty() || isTemporaryName(take.encodingName));
}

// How the file at a name compares with the one a record describes: empty
// when it is that file, a regular file of this user's no larger than the
// bound (none when negative).
QString differenceFrom(const struct stat &file, uint64_t device, uint64_t inode, int64_t sizeBound)
{
    if (!S_ISREG(file.st_mode))
        return QCoreApplication::translate("TakeRecovery", "通常のファイルではありません");
    if (file.st_uid != ::geteuid())
        return QCoreApplication::translate("TakeRecovery", "このユーザーのファイルではありません");
    if (uint64_t(file.st_dev) != device || uint64_t(file.st_ino) != inode)
        return QCoreApplication::translate("TakeRecovery", "記録されたファイルとは別のファイルです");
    if (sizeBound >= 0 && file.st_size > sizeBound)
        return QCoreApplication::translate("TakeRecovery", "記録された大きさを超えています");
    return {};
}

enum class Found {
    Described,      // the very file, now open
    Missing,        // nothing by that name
    Different,      // something else by that name: left alone
    Unreachable,    // not to be looked at now (why says why); tried again later
};

// What openDescribed() found by a name: the file, open when it is the one
// described, and why it is not when it is not.
struct Lookup
{
    Found found;
    Descriptor file;
    QString why;
};

// Opens name in the folder if it is the file described; nothing else is
// ever opened, let alone written or removed.
Lookup openDescribed(int folderFd, const QByteArray &name, uint64_t device, uint64_t inode, int64_t sizeBound)
{
    struct stat named;
    if (::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return {Found::Missing, {}, {}};
        return {Found::Unreachable, {}, systemReason(errno)};
    }
    if (QString why = differenceFrom(named, device, inode, sizeBound); !why.isEmpty())
        return {Found::Different, {}, why};
    Descriptor file{::openat(folderFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        return {error == ENOENT ? Found::Missing : Found::Unreachable, {}, systemReason(error)};
    }
    // The name may have changed hands between the look and the opening.
    struct stat opened;
    QString why = ::fstat(file.fd, &opened) != 0 ? systemReason(errno) : differenceFrom(opened, device, inode, sizeBound);
    if (!why.isEmpty())
        return {Found::Different, {}, why};
    return {Found::Described, std::move(file), {}};
}

// Removes name if it is still the file open at fd.
void removeIfStill(int folderFd, const QByteArray &name, int fd)
{
    if (names(folderFd, name, fd))
        ::unlinkat(folderFd, name.constData(), 0);
}

// The take's encoding, begun as it was saved, is worth nothing half made.
void removeEncoding(int folderFd, const AbandonedTake &take)
{
    if (take.encodingName.isEmpty())
        return;
    const Lookup encoding = openDescribed(folderFd, take.encodingName, take.encodingDevice, take.encodingInode, -1);
    if (encoding.found == Found::Described)
        removeIfStill(folderFd, take.encodingName, encoding.file.fd);
}

// What a take's file holds, as far as it can be read.
enum class Contents { Sound, NoSound, Unreadable };
struct ContentsFound
{
    Contents contents;
    QString problem;    // why it is Unreadable
};

// Whether the FLAC, Ogg, Opus or MP3 file open at fd holds sound, or why it
// cannot be read as a file of its extension's format. Its end may be cut
// off: what comes before is still sound.
ContentsFound encodedContents(int fd, const QByteArray &extension)
{
    SF_INFO info{};
    const SoundFileOpening opening = openSoundFile(fd, SoundFileMode::Read, info);
    if (!opening.file)
        return {Contents::Unreadable, opening.problem};
    const std::optional<FileFormat> format = fileFormatOfExtension(extension);
    const int expected = format ? rowOf(*format).sndfileFormat & SF_FORMAT_TYPEMASK : 0;
    if ((info.format & SF_FORMAT_TYPEMASK) != expected || info.channels <= 0)
        return {Contents::Unreadable,
                QCoreApplication::translate("TakeRecovery", "%1 ファイルではありません").arg(QString::fromLatin1(extension.toUpper()))};
    std::vector<float> block(size_t(1024) * size_t(info.channels));
    return {sf_readf_float(opening.file.get(), block.data(), 1024) > 0 ? Contents::Sound : Contents::NoSound, {}};
}

// What the take's file open at fd holds; a WAV file is first made valid
// (see repairWavSizes()).
ContentsFound contentsOf(int fd, const QByteArray &extension)
{
    if (extension != "wav")
        return encodedContents(fd, extension);
    const WavRepair repair = repairWavSizes(fd);
    if (repair.frames < 0)
        return {Contents::Unreadable, repair.problem};
    return {repair.frames > 0 ? Contents::Sound : Contents::NoSound, {}};
}

// Saves the take of a real-time take beside its target; true when the
// record has done its work.
bool saveTake(const AbandonedTake &take, int folderFd, const QByteArray &name, int fd, RecoveredTakes &found)
{
    auto tell = [&](const QString &why) {
        found.problems.append(QCoreApplication::translate("TakeRecovery", "一時ファイル %1 (録音先 %2) を保存できません: %3")
                                  .arg(displayPath(take.temporaryPath), displayPath(take.target), why));
    };
    const ContentsFound held = contentsOf(fd, name.mid(name.lastIndexOf('.') + 1));
    struct stat file;
    if (held.contents == Contents::NoSound
        || (held.contents == Contents::Unreadable && ::fstat(fd, &file) == 0 && file.st_size <= headerAllowance)) {
        // Killed before any sound was written: nothing worth keeping.
        removeIfStill(folderFd, name, fd);
        return true;
    }
    if (held.contents == Contents::Unreadable) {
        // Told once; the file stays where it is for the user to look at.
        tell(QCoreApplication::translate("TakeRecovery", "%1。ファイルはそのまま残しています").arg(held.problem));
        return true;
    }
    const QByteArray saved = linkUnderFreeName(fd, folderFd, withExtensionOf(take.target, name), TakeFile::Ending::Partial);
    if (saved.isEmpty()) {
        tell(systemReason(errno));
        return false;
    }
    removeIfStill(folderFd, name, fd);
    ::fsync(folderFd);
    found.saved.append(saved);
    return true;
}

// Acts on one record: true when it has done its work and may go.
bool recoverTake(const AbandonedTake &take, RecoveredTakes &found)
{
    found.named << take.temporaryPath << take.target;
    if (!namesOurTemporaries(take)) {
        found.problems.append(QCoreApplication::translate("TakeRecovery", "録音の記録が Sorvane の一時ファイルではないもの (%1) を指していたため、"
                                             "そのファイルには手を付けずに記録を削除しました")
                                  .arg(displayPath(take.temporaryPath)));
        return true;
    }
    Descriptor folder{::open(folderOf(take.temporaryPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const int folderError = errno;
    if (folder.fd < 0 && folderError == ENOENT)
        return true;    // the folder and the take with it are gone
    const QByteArray name = nameOf(take.temporaryPath);
    const Lookup temporary = folder.fd < 0 ? Lookup{Found::Unreachable, {}, systemReason(folderError)}
                                           : openDescribed(folder.fd, name, take.device, take.inode, take.sizeBound);
    const QString &why = temporary.why;
    switch (temporary.found) {
    case Found::Missing:
        // Saved just before the program died, or removed by the user.
        removeEncoding(folder.fd, take);
        return true;
    case Found::Unreachable:
        found.problems.append(QCoreApplication::translate("TakeRecovery", "一時ファイル %1 (録音先 %2) を確かめられません: %3")
                                  .arg(displayPath(take.temporaryPath), displayPath(take.target), why));
        return false;
    case Found::Different:
        found.problems.append(QCoreApplication::translate("TakeRecovery", "一時ファイル %1 (録音先 %2) は録音の記録と合わないため、手を付けずに残しました (%3)")
                                  .arg(displayPath(take.temporaryPath), displayPath(take.target), why));
        return true;
    case Found::Described:
        break;
    }
    removeEncoding(folder.fd, take);
    if (take.kind == TakeKind::FastConversion) {
        // Half a conversion is no take: it can be made again at once.
        removeIfStill(folder.fd, name, temporary.file.fd);
        found.droppedConversions.append(take.target);
        return true;
    }
    return saveTake(take, folder.fd, name, temporary.file.fd, found);
}

} // namespace

RecoveredTakes recoverAbandonedTakes()
{
    RecoveredTakes found;
    const QStringList refused = claimAbandonedTakes(
        [&found](const AbandonedTake &take) { return recoverTake(take, found); }, found.named);
    found.problems = refused + found.problems;
    return found;
}

} // namespace sorvane
