#include "core/TakeRecord.h"
#include "core/Descriptor.h"

#include "core/ThisMachine.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// A record:
//   "sorvane-take-record 3\n"
//   "size-bound " 20 digits "\n"       rewritten in place as the take grows
//   machine NUL                        thisMachine() of the program writing it
//   kind NUL temporary NUL device NUL inode NUL target NUL
//   [encoding name NUL device NUL inode NUL]   added once the encoding begins
// Paths may hold any byte but NUL, newlines included. A record of version 2,
// written before records said their machine, is the same without it.
constexpr char magic[] = "sorvane-take-record 3\n";
constexpr char magicWithoutMachine[] = "sorvane-take-record 2\n";
static_assert(sizeof magic == sizeof magicWithoutMachine);
constexpr char boundLabel[] = "size-bound ";
constexpr qsizetype boundOffset = sizeof magic - 1 + sizeof boundLabel - 1;
constexpr qsizetype boundDigits = 20;
constexpr qsizetype headerSize = boundOffset + boundDigits + 1;
constexpr char realTimeWord[] = "real-time";
constexpr char fastConversionWord[] = "fast-conversion";
constexpr char suffix[] = ".take";

// The bound grows by at least a MiB and by a quarter of the size: few
// writes of the record, a bound never far above the file.
constexpr int64_t boundStep = 1 << 20;

int64_t boundAbove(int64_t bytes)
{
    return (bytes + bytes / 4) / boundStep * boundStep + boundStep;
}

QByteArray boundField(int64_t bound)
{
    return QByteArray::number(qlonglong(bound)).rightJustified(boundDigits, '0');
}

QByteArray numberField(uint64_t value)
{
    return QByteArray::number(qulonglong(value));
}

bool makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

// Opens the state folder, made private on first use when create is set.
// Refused, with the reason, unless it is the user's own folder and nobody
// else may write to it: one that another account made could hold records
// it planted, naming files of ours. An absent folder is no problem.
int openRecordFolder(bool create, QString &problem)
{
    const QByteArray path = takeRecordFolder();
    if (create && !makeFolders(path))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    QString why;
    struct stat folder;
    if (fd < 0) {
        if (errno == ENOENT)
            return -1;
        why = errno == ELOOP || errno == ENOTDIR ? QCoreApplication::translate("TakeRecord", "フォルダーではありません")
                                                 : systemReason(errno);
    } else if (::fstat(fd, &folder) != 0) {
        why = systemReason(errno);
    } else if (folder.st_uid != ::geteuid()) {
        why = QCoreApplication::translate("TakeRecord", "このユーザーのフォルダーではありません");
    } else if (folder.st_mode & (S_IWGRP | S_IWOTH)) {
        why = QCoreApplication::translate("TakeRecord", "グループまたは他のユーザーが書き込めます");
    } else {
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    problem = QCoreApplication::translate("TakeRecord", "録音の記録を置くフォルダー %1 を使いません (%2)。中のものには手を付けません。"
                             "録音はできますが、途中で終了した録音は次の起動で保存されません。"
                             "このユーザーの、権限 700 のフォルダーにしてください")
                  .arg(displayPath(path), why);
    return -1;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, bytes.size());
        if (got <= 0 || bytes.size() > 65536)
            return bytes;
        bytes.append(buffer, got);
    }
}

bool parseNumber(const QByteArray &field, uint64_t &value)
{
    bool ok = false;
    value = field.toULongLong(&ok);
    return ok && !field.isEmpty() && field[0] >= '0' && field[0] <= '9';
}

bool parse(const QByteArray &bytes, AbandonedTake &take)
{
    const bool saysMachine = bytes.startsWith(magic);
    if ((!saysMachine && !bytes.startsWith(magicWithoutMachine)) || bytes.size() < headerSize
        || bytes.mid(sizeof magic - 1, sizeof boundLabel - 1) != boundLabel || bytes[headerSize - 1] != '\n')
        return false;
    uint64_t bound = 0;
    if (!parseNumber(bytes.mid(boundOffset, boundDigits), bound) || bound > uint64_t(INT64_MAX))
        return false;
    take.sizeBound = int64_t(bound);
    QList<QByteArray> fields = bytes.mid(headerSize).split('\0');
    if (saysMachine) {
        if (fields.size() < 2)
            return false;
        take.machine = fields.takeFirst();
    }
    if (fields.size() < 6 || fields[1].isEmpty() || fields[4].isEmpty() || !parseNumber(fields[2], take.device)
        || !parseNumber(fields[3], take.inode))
        return false;
    if (fields[0] == realTimeWord)
        take.kind = TakeKind::RealTime;
    else if (fields[0] == fastConversionWord)
        take.kind = TakeKind::FastConversion;
    else
        return false;
    take.temporaryPath = fields[1];
    take.target = fields[4];
    // An encoding's part cut short as its program died names nothing.
    if (fields.size() == 9 && fields[8].isEmpty() && !fields[5].isEmpty() && parseNumber(fields[6], take.encodingDevice)
        && parseNumber(fields[7], take.encodingInode))
        take.encodingName = fields[5];
    return true;
}

// Calls visit for every record of the user's own in the folder, with its
// name and an open descriptor. A record is a regular file, never a link,
// and nothing else the folder may hold is opened for more than a look.
void forEachRecord(int folderFd, const std::function<void(const QByteArray &, int)> &visit)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(suffix) && !name.startsWith('.'))
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        Descriptor record{::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat file;
        if (record.fd >= 0 && ::fstat(record.fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid())
            visit(name, record.fd);
    }
}

bool heldByAnother(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// Creates a private file in the folder by a new name of the pattern, its
// "XXXXXX" replaced. Returns its descriptor, or -1.
int createIn(int folderFd, const QByteArray &pattern, QByteArray &name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = pattern;
        const qsizetype at = candidate.indexOf("XXXXXX");
        for (qsizetype i = at; i < at + 6; ++i)
            candidate[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::openat(folderFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            name = candidate;
            return fd;
        }
    }
    return -1;
}

} // namespace

QByteArray takeRecordFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/'))
        state = qgetenv("HOME") + "/.local/state";
    return state + "/sorvane";
}

TakeRecord::TakeRecord(TakeKind kind, const QByteArray &temporaryPath, int temporaryFd, const QByteArray &target)
{
    struct stat temporary;
    if (::fstat(temporaryFd, &temporary) != 0)
        return;
    QString refused;    // told at the next start, where nothing is recovered
    Descriptor folder{openRecordFolder(true, refused)};
    if (folder.fd < 0)
        return;

    // Written under a name the scan skips, locked, and only then given its
    // name, so a record is never seen unlocked or half written.
    QByteArray newName;
    Descriptor record{createIn(folder.fd, ".new-XXXXXX", newName)};
    if (record.fd < 0)
        return;
    const QByteArray name = "take-" + newName.right(6) + suffix;
    const int64_t bound = boundAbove(temporary.st_size);
    const QByteArray contents = magic + QByteArray(boundLabel) + boundField(bound) + '\n' + thisMachine() + '\0'
                                + (kind == TakeKind::FastConversion ? fastConversionWord : realTimeWord) + '\0'
                                + temporaryPath + '\0' + numberField(temporary.st_dev) + '\0'
                                + numberField(temporary.st_ino) + '\0' + target + '\0';
    if (::flock(record.fd, LOCK_EX) != 0
        || ::write(record.fd, contents.constData(), size_t(contents.size())) != contents.size()
        || ::renameat2(folder.fd, newName.constData(), folder.fd, name.constData(), RENAME_NOREPLACE) != 0) {
        ::unlinkat(folder.fd, newName.constData(), 0);
        return;
    }
    folderFd_ = std::exchange(folder.fd, -1);
    fd_ = std::exchange(record.fd, -1);
    name_ = name;
    sizeBound_ = bound;
    // Checked once this record is held: of two programs starting the same
    // name at the same instant, neither can miss the other (both may refuse).
    bool takenByAnother = false;
    forEachRecord(folderFd_, [&](const QByteArray &other, int fd) {
        AbandonedTake take;
        if (other != name_ && heldByAnother(fd) && parse(readAll(fd), take) && take.target == target)
            takenByAnother = true;
    });
    if (takenByAnother) {
        ::unlinkat(folderFd_, name_.constData(), 0);
        ::close(std::exchange(fd_, -1));
        ::close(std::exchange(folderFd_, -1));
        throw UserError(QCoreApplication::translate("TakeRecord", "ファイル %1 には別の録音が進行中です。終わるのを待つか、別の名前を選んでください")
                            .arg(displayPath(target)));
    }
}

TakeRecord::~TakeRecord()
{
    if (fd_ < 0)
        return;
    // Removed before it is unlocked: a scan that locks it in between sees a
    // record with no name left and leaves it.
    ::unlinkat(folderFd_, name_.constData(), 0);
    ::close(fd_);
    ::close(folderFd_);
}

void TakeRecord::allowSize(int64_t bytes)
{
    if (fd_ < 0 || bytes <= sizeBound_)
        return;
    const int64_t bound = boundAbove(bytes);
    const QByteArray field = boundField(bound);
    if (::pwrite(fd_, field.constData(), size_t(field.size()), boundOffset) != field.size())
        return;     // tried again at the next write
    // On disk before the data it allows: after a power cut too, the file is
    // never larger than its record says.
    ::fdatasync(fd_);
    sizeBound_ = bound;
}

void TakeRecord::addEncodingTemporary(const QByteArray &name, int fd)
{
    struct stat encoding;
    if (fd_ < 0 || hasEncoding_ || ::fstat(fd, &encoding) != 0)
        return;
    struct stat record;
    if (::fstat(fd_, &record) != 0)
        return;
    const QByteArray part = name + '\0' + numberField(encoding.st_dev) + '\0' + numberField(encoding.st_ino) + '\0';
    // One write: a program killed in it leaves the record as it was before.
    hasEncoding_ = ::pwrite(fd_, part.constData(), size_t(part.size()), record.st_size) == part.size();
}

QStringList claimAbandonedTakes(const std::function<bool(const AbandonedTake &)> &handle, QList<QByteArray> &named)
{
    QStringList problems;
    QString refused;
    Descriptor folder{openRecordFolder(false, refused)};
    if (folder.fd < 0) {
        if (!refused.isEmpty()) {
            problems << refused;
            named << takeRecordFolder();
        }
        return problems;
    }
    const QByteArray here = thisMachine();
    // A record that does not say its machine was written here when no
    // other machine writes to the folder.
    const bool folderIsOwnDisk = onDiskOfThisMachine(folder.fd);
    forEachRecord(folder.fd, [&](const QByteArray &name, int fd) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return;
        struct stat held;
        if (::fstat(fd, &held) != 0 || held.st_nlink == 0)
            return;
        AbandonedTake take;
        if (!parse(readAll(fd), take)) {
            ::unlinkat(folder.fd, name.constData(), 0);
            problems << QCoreApplication::translate("TakeRecord", "録音の記録 %1 を読めないため削除しました (記録が指すファイルには手を付けていません)")
                            .arg(displayPath(takeRecordFolder() + '/' + name));
            named << takeRecordFolder() + '/' + name;
        } else if (!take.machine.isEmpty() && take.machine != here) {
            // Another machine's: its program may be alive there, whatever
            // the lock says here. That machine's next start sees to it.
        } else if (take.machine.isEmpty() && !folderIsOwnDisk) {
            problems << QCoreApplication::translate("TakeRecord", "録音の記録 %1 にはどのマシンで書かれたかが記されておらず、"
                                                    "ほかのマシンと共有されうるフォルダーにあるため、手を付けずに残しました。"
                                                    "その録音が終わっていれば記録を削除してください")
                            .arg(displayPath(takeRecordFolder() + '/' + name));
            named << takeRecordFolder() + '/' + name;
        } else if (handle(take)) {
            ::unlinkat(folder.fd, name.constData(), 0);
        }
    });
    return problems;
}

} // namespace sorvane
