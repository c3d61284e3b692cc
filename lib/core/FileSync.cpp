/*
 * Cuts a path at its last slash to find its folder, and flushes a file or that folder through
 * fsync.
 */
#include "core/FileSync.h"

#include "core/Descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // With the slash at index 0, left(0) would be empty, so "/song" gives "/".
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

int syncFile(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS)
        return 0;
    return errno;
}

void syncFolderOf(const QByteArray &path)
{
    const Descriptor folder{::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0)
        (void)::fsync(folder.fd);
}

} // namespace sorvane
