// Saving a take's file: giving the finished temporary its name, and never
// anything else's (see TakeFile).
#include "audiofile/TakeFile.h"

#include "core/FileSync.h"
#include "core/UserError.h"
#include "audiofile/TakeFileNames.h"
#include "audiofile/TakeFile_p.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sorvane {

// The take stays in its temporary for the user; the reason says where.
QString TakeFile::keptReason(const QString &why)
{
    d->keepTemporary = true;
    // Its folder may have gone, and the file with it.
    if (d->temporaryName.isEmpty() || !names(d->folder.fd, d->temporaryName, d->temporary.fd))
        return why;
    return QCoreApplication::translate("TakeFile", "%1。録音は一時ファイル %2 に残っています").arg(why, displayPath(d->temporaryPath));
}

// The name is no longer the take's: it gets a new one from the descriptor.
QString TakeFile::renamedReason(const QString &why, Ending ending, FolderSync folderSync)
{
    d->keepTemporary = true;
    d->temporaryName.clear();
    const QByteArray path = linkUnderFreeName(d->temporary.fd, d->folder.fd, target_, ending);
    if (path.isEmpty())
        return QCoreApplication::translate("TakeFile", "%1。録音に名前を付けられません (%2)").arg(why, systemReason(errno));
    if (folderSync == FolderSync::Now)
        ::fsync(d->folder.fd);
    savedPath_ = path;
    return QCoreApplication::translate("TakeFile", "%1。録音はファイル %2 に保存しました").arg(why, displayPath(path));
}

// The temporary file was made private; the take gets the mode that a file
// made by the user would have, or keeps the one the target had. Then it is
// synced. Returns an empty string, or the reason.
QString TakeFile::makeDurable()
{
    struct stat existing;
    const bool exists = ::fstatat(d->folder.fd, nameOf(target_).constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    const mode_t mode = exists && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : 0666 & ~processUmask();
    if (::fchmod(d->temporary.fd, mode) != 0)
        return systemReason(errno);
    if (const int error = syncFile(d->temporary.fd))
        return systemReason(error);
    return {};
}

// Renames the temporary to the target (a partial take: only where nothing
// is there, else beside it). The name it got, or empty with errno set.
QByteArray TakeFile::moveToName(Ending ending)
{
    const QByteArray name = nameOf(target_);
    const int folder = d->folder.fd;
    const char *from = d->temporaryName.constData();
    if (ending == Ending::Complete)
        return ::renameat(folder, from, folder, name.constData()) == 0 ? name : QByteArray();
    if (::renameat2(folder, from, folder, name.constData(), RENAME_NOREPLACE) == 0)
        return name;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return {};
    // Beside the file that is there, by a second name and then without the
    // first: nothing is ever replaced.
    const QByteArray path = linkUnderFreeName(d->temporary.fd, folder, target_, ending);
    if (path.isEmpty())
        return {};
    if (names(folder, d->temporaryName, d->temporary.fd))
        ::unlinkat(folder, from, 0);
    return nameOf(path);
}

QString TakeFile::save(Ending ending, const std::atomic<bool> *stop, FolderSync folderSync)
{
    if (std::exchange(d->saveTried, true))
        return keptReason(QCoreApplication::translate("TakeFile", "ファイルは既に閉じています"));
    if (!d->finished)
        finish(stop);
    if (!d->finishFailure.isEmpty()) {
        // Given up on the way: the caller drops the take, temporaries and all.
        return d->finishStopped ? d->finishFailure : keptReason(d->finishFailure);
    }
    if (const QString why = makeDurable(); !why.isEmpty())
        return keptReason(why);

    const QString taken = QCoreApplication::translate("TakeFile", "一時ファイル %1 が別のものに置き換えられていました").arg(displayPath(d->temporaryPath));
    if (!names(d->folder.fd, d->temporaryName, d->temporary.fd))
        return renamedReason(taken, ending, folderSync);
    const QByteArray savedName = moveToName(ending);
    if (savedName.isEmpty())
        return keptReason(systemReason(errno));
    d->temporaryName.clear();
    // Whatever took the temporary's place between the look and the rename
    // went to the target instead of the take: say so, and name the take.
    if (!names(d->folder.fd, savedName, d->temporary.fd))
        return renamedReason(taken, ending, folderSync);
    savedPath_ = besideTarget(target_, savedName);
    if (folderSync == FolderSync::Now)
        ::fsync(d->folder.fd);
    return {};
}

} // namespace sorvane
