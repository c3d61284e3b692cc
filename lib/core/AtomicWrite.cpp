#include "core/AtomicWrite.h"

#include "core/Descriptor.h"
#include "core/FileSync.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

using Failure = AtomicWriteResult::Failure;

AtomicWriteResult failed(Failure failure, int error)
{
    return {failure, error};
}

// A new, hidden file beside path, created exclusively; -1 with errno set
// when none can be made. Its name keeps within the file system's limit.
int createBeside(const QByteArray &path, mode_t mode, QByteArray &created)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray prefix = path.left(slash + 1) + '.' + path.mid(slash + 1).left(200) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int writeAll(int fd, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(qMin<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        next += written;
        left -= written;
    }
    return 0;
}

} // namespace

AtomicWriteResult writeFileAtomically(const QByteArray &path, const QByteArray &bytes)
{
    if (path.isEmpty() || path.endsWith('/'))
        return failed(Failure::Create, path.isEmpty() ? ENOENT : EISDIR);

    struct stat existing;
    const bool exists = ::stat(path.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failed(Failure::Create, EISDIR);
    // A device or a pipe is never replaced by a file.
    if (exists && !S_ISREG(existing.st_mode))
        return failed(Failure::Create, EINVAL);
    if (exists && ::access(path.constData(), W_OK) != 0)
        return failed(Failure::Create, errno);

    QByteArray temporary;
    Descriptor file{createBeside(path, exists ? 0600 : 0666, temporary)};
    if (file.fd < 0)
        return failed(Failure::Create, errno);
    const int fd = file.fd;
    auto abandon = [&](Failure failure, int error) {
        file.reset();
        ::unlink(temporary.constData());
        return failed(failure, error);
    };

    if (exists) {
        // Only the superuser may give the file the old one's owner; anyone
        // else replaces it with a file of their own, as an editor does.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            [[maybe_unused]] const int given = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return abandon(Failure::Create, errno);
    }
    if (const int error = writeAll(fd, bytes))
        return abandon(Failure::Write, error);
    if (const int error = syncFile(fd))
        return abandon(Failure::Write, error);
    // Some network file systems report a full disk only here.
    if (::close(file.release()) != 0)
        return abandon(Failure::Write, errno);
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed(Failure::Replace, error);
    }

    syncFolderOf(path);
    return {};
}

} // namespace sorvane
