#include "audiofile/TakeRecovery.h"
#include "core/Descriptor.h"

#include "core/ByteOrder.h"
#include "core/FileFormats.h"
#include "core/FileSync.h"
#include "core/TakeRecord.h"
#include "core/UserError.h"
#include "audiofile/TakeFile.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/WavHeader.h"

#include <QCoreApplication>
#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane {

namespace {

// No take's file holds sound before it has grown past its header: a file
// this small that cannot be read was cut off in it.
constexpr off_t headerAllowance = 65536;

void putLe32(char *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

void putLe64(char *p, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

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

// Opens name in the folder if it is the file described; nothing else is
// ever opened, let alone written or removed.
Found openDescribed(int folderFd, const QByteArray &name, uint64_t device, uint64_t inode, int64_t sizeBound, int &fd,
                    QString &why)
{
    struct stat named;
    if (::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Found::Missing;
        why = systemReason(errno);
        return Found::Unreachable;
    }
    why = differenceFrom(named, device, inode, sizeBound);
    if (!why.isEmpty())
        return Found::Different;
    fd = ::openat(folderFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = systemReason(error);
        return error == ENOENT ? Found::Missing : Found::Unreachable;
    }
    // The name may have changed hands between the look and the opening.
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        why = systemReason(errno);
    else
        why = differenceFrom(opened, device, inode, sizeBound);
    if (!why.isEmpty()) {
        ::close(std::exchange(fd, -1));
        return Found::Different;
    }
    return Found::Described;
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
    Descriptor encoding;
    QString why;
    if (openDescribed(folderFd, take.encodingName, take.encodingDevice, take.encodingInode, -1, encoding.fd, why)
        == Found::Described)
        removeIfStill(folderFd, take.encodingName, encoding.fd);
}

// Whether the FLAC, Ogg, Opus or MP3 file open at fd holds sound: 1 when it
// does, 0 when it holds none, -1 with problem set when it cannot be read as
// a file of its extension's format. Its end may be cut off: what comes
// before is still sound.
int holdsSound(int fd, const QByteArray &extension, QString &problem)
{
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        problem = systemReason(errno);
        return -1;
    }
    // A copy of the descriptor for libsndfile to close: it closes the one
    // it is given when it fails to open, whatever it is told.
    SF_INFO info{};
    SNDFILE *file = sf_open_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0), SFM_READ, &info, SF_TRUE);
    if (!file) {
        problem = QString::fromLocal8Bit(sf_strerror(nullptr));
        return -1;
    }
    const std::optional<FileFormat> format = fileFormatOfExtension(extension);
    const int expected = format ? rowOf(*format).sndfileFormat & SF_FORMAT_TYPEMASK : 0;
    int holds = -1;
    if ((info.format & SF_FORMAT_TYPEMASK) != expected || info.channels <= 0) {
        problem = QCoreApplication::translate("TakeRecovery", "%1 ファイルではありません").arg(QString::fromLatin1(extension.toUpper()));
    } else {
        std::vector<float> block(size_t(1024) * size_t(info.channels));
        holds = sf_readf_float(file, block.data(), 1024) > 0 ? 1 : 0;
    }
    sf_close(file);
    return holds;
}

// Saves the take of a real-time take beside its target; true when the
// record has done its work.
bool saveTake(const AbandonedTake &take, int folderFd, const QByteArray &name, int fd, RecoveredTakes &found)
{
    auto tell = [&](const QString &why) {
        found.problems.append(QCoreApplication::translate("TakeRecovery", "一時ファイル %1 (録音先 %2) を保存できません: %3")
                                  .arg(displayPath(take.temporaryPath), displayPath(take.target), why));
    };
    const QByteArray extension = name.mid(name.lastIndexOf('.') + 1);
    QString problem;
    int64_t sound;
    if (extension == "wav") {
        sound = repairWavSizes(fd, problem);
    } else {
        sound = holdsSound(fd, extension, problem);
    }
    struct stat file;
    if (sound == 0 || (sound < 0 && ::fstat(fd, &file) == 0 && file.st_size <= headerAllowance)) {
        // Killed before any sound was written: nothing worth keeping.
        removeIfStill(folderFd, name, fd);
        return true;
    }
    if (sound < 0) {
        // Told once; the file stays where it is for the user to look at.
        tell(QCoreApplication::translate("TakeRecovery", "%1。ファイルはそのまま残しています").arg(problem));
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
    Descriptor file;
    QString why = folder.fd < 0 ? systemReason(folderError) : QString();
    const Found temporary = folder.fd < 0 ? Found::Unreachable
                                          : openDescribed(folder.fd, name, take.device, take.inode, take.sizeBound, file.fd, why);
    switch (temporary) {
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
        removeIfStill(folder.fd, name, file.fd);
        found.droppedConversions.append(take.target);
        return true;
    }
    return saveTake(take, folder.fd, name, file.fd, found);
}

} // namespace

int64_t repairWavSizes(int fd, QString &problem)
{
    struct stat file;
    if (::fstat(fd, &file) != 0) {
        problem = systemReason(errno);
        return -1;
    }
    QByteArray head(4096, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.resize(std::max<ssize_t>(got, 0));
    const WavHeaderResult header = readWavHeader(head);
    if (!header.format || header.format->blockAlign <= 0) {
        problem = header.format ? QCoreApplication::translate("TakeRecovery", "WAV ファイルのブロック長が 0 です") : header.problem;
        return -1;
    }
    // The data chunk's own size is stale: only where it starts counts.
    qsizetype pos = 12;
    while (pos + 8 <= head.size() && std::memcmp(head.constData() + pos, "data", 4) != 0) {
        const uint32_t length = littleEndian32(head.constData() + pos + 4);
        pos += 8 + qsizetype(length) + qsizetype(length & 1);
    }
    if (pos + 8 > head.size()) {
        problem = QCoreApplication::translate("TakeRecovery", "WAV ファイルに音のデータがありません");
        return -1;
    }
    const int64_t dataStart = pos + 8;
    const int64_t frames = std::max<int64_t>(file.st_size - dataStart, 0) / header.format->blockAlign;
    if (head.startsWith("RF64")) {
        // Past 4 GiB the sizes live in the ds64 chunk that opens the file;
        // the 32-bit fields stay at their "see ds64" mark.
        if (head.size() < 12 + 8 + 24 || std::memcmp(head.constData() + 12, "ds64", 4) != 0) {
            problem = QCoreApplication::translate("TakeRecovery", "RF64 ファイルに ds64 チャンクがありません");
            return -1;
        }
        const int64_t dataBytes = frames * header.format->blockAlign;
        char sizes[24];
        putLe64(sizes, uint64_t(dataStart + dataBytes - 8));
        putLe64(sizes + 8, uint64_t(dataBytes));
        putLe64(sizes + 16, uint64_t(frames));
        if (::ftruncate(fd, off_t(dataStart + dataBytes)) != 0 || ::pwrite(fd, sizes, 24, 20) != 24
            || syncFile(fd) != 0) {
            problem = systemReason(errno);
            return -1;
        }
        return frames;
    }
    const int64_t dataBytes = std::min<int64_t>(frames * header.format->blockAlign, 0xFFFFFFFFLL - dataStart);
    char riffSize[4], dataSize[4];
    putLe32(riffSize, uint32_t(dataStart + dataBytes - 8));
    putLe32(dataSize, uint32_t(dataBytes));
    if (::ftruncate(fd, off_t(dataStart + dataBytes)) != 0 || ::pwrite(fd, riffSize, 4, 4) != 4
        || ::pwrite(fd, dataSize, 4, off_t(pos + 4)) != 4 || syncFile(fd) != 0) {
        problem = systemReason(errno);
        return -1;
    }
    return dataBytes / header.format->blockAlign;
}


RecoveredTakes recoverAbandonedTakes()
{
    RecoveredTakes found;
    const QStringList refused = claimAbandonedTakes(
        [&found](const AbandonedTake &take) { return recoverTake(take, found); }, found.named);
    found.problems = refused + found.problems;
    return found;
}

} // namespace sorvane
