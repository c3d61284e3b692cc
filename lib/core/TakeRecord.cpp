#include "core/TakeRecord.h"

#include "core/Descriptor.h"
#include "core/TakeRecordFolder.h"
#include "core/TakeRecordFormat.h"
#include "core/ThisMachine.h"
#include "core/UserError.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

using namespace takeRecord;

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
    // A refused folder is told at the next start, where nothing is recovered.
    RecordFolder opened = openRecordFolder(true);
    if (opened.folder.fd < 0)
        return;

    // Written under a name the scan skips, locked, and only then given its
    // name, so a record is never seen unlocked or half written.
    QByteArray newName;
    Descriptor record = createIn(opened.folder.fd, ".new-XXXXXX", newName);
    if (record.fd < 0)
        return;
    const QByteArray name = "take-" + newName.right(6) + suffix;
    const int64_t bound = boundAbove(temporary.st_size);
    const QByteArray contents = recordOf(kind, thisMachine(), temporaryPath, temporary, target, bound);
    if (::flock(record.fd, LOCK_EX) != 0
        || ::write(record.fd, contents.constData(), size_t(contents.size())) != contents.size()
        || ::renameat2(opened.folder.fd, newName.constData(), opened.folder.fd, name.constData(), RENAME_NOREPLACE) != 0) {
        ::unlinkat(opened.folder.fd, newName.constData(), 0);
        return;
    }
    folder_ = std::move(opened.folder);
    record_ = std::move(record);
    name_ = name;
    sizeBound_ = bound;
    if (anotherTakeInto(target)) {
        ::unlinkat(folder_.fd, name_.constData(), 0);
        throw UserError(QCoreApplication::translate("TakeRecord", "ファイル %1 には別の録音が進行中です。終わるのを待つか、別の名前を選んでください")
                            .arg(displayPath(target)));
    }
}

// Asked once this record is held: of two programs starting the same name at
// the same instant, neither can miss the other (both may refuse).
bool TakeRecord::anotherTakeInto(const QByteArray &target) const
{
    bool taken = false;
    forEachRecord(folder_.fd, [&](const QByteArray &other, int fd) {
        AbandonedTake take;
        if (other != name_ && heldByAnother(fd) && parse(readAll(fd), take) && take.target == target)
            taken = true;
    });
    return taken;
}

TakeRecord::~TakeRecord()
{
    // Removed before it is unlocked (its descriptor closed): a scan that
    // locks it in between sees a record with no name left and leaves it.
    if (record_.fd >= 0)
        ::unlinkat(folder_.fd, name_.constData(), 0);
}

void TakeRecord::allowSize(int64_t bytes)
{
    if (record_.fd < 0 || bytes <= sizeBound_)
        return;
    const int64_t bound = boundAbove(bytes);
    const QByteArray field = boundField(bound);
    if (::pwrite(record_.fd, field.constData(), size_t(field.size()), boundOffset) != field.size())
        return;     // tried again at the next write
    // On disk before the data it allows: after a power cut too, the file is
    // never larger than its record says.
    ::fdatasync(record_.fd);
    sizeBound_ = bound;
}

void TakeRecord::addEncodingTemporary(const QByteArray &name, int fd)
{
    struct stat encoding;
    if (record_.fd < 0 || hasEncoding_ || ::fstat(fd, &encoding) != 0)
        return;
    struct stat record;
    if (::fstat(record_.fd, &record) != 0)
        return;
    const QByteArray part = encodingPartOf(name, encoding);
    // One write: a program killed in it leaves the record as it was before.
    hasEncoding_ = ::pwrite(record_.fd, part.constData(), size_t(part.size()), record.st_size) == part.size();
}

QStringList claimAbandonedTakes(const std::function<bool(const AbandonedTake &)> &handle, QList<QByteArray> &named)
{
    QStringList problems;
    const RecordFolder opened = openRecordFolder(false);
    const Descriptor &folder = opened.folder;
    if (folder.fd < 0) {
        if (!opened.refused.isEmpty()) {
            problems << opened.refused;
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
