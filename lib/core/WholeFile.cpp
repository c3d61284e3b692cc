#include "core/WholeFile.h"

#include "core/Descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace sorvane {

WholeFile readWholeFile(const QByteArray &path, qint64 maxBytes)
{
    WholeFile file;
    auto failed = [&file](WholeFile::Problem problem, int error = 0) {
        file.problem = problem;
        file.error = error;
        file.bytes.clear();
        return file;
    };
    // Non-blocking only so that a FIFO cannot hold the open; it is refused
    // below, and reads of a regular file never wait.
    const Descriptor descriptor(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (descriptor.fd < 0)
        return failed(WholeFile::Problem::System, errno);
    struct stat info;
    if (::fstat(descriptor.fd, &info) != 0)
        return failed(WholeFile::Problem::System, errno);
    if (S_ISDIR(info.st_mode))
        return failed(WholeFile::Problem::System, EISDIR);
    if (!S_ISREG(info.st_mode))
        return failed(WholeFile::Problem::NotRegular);
    if (info.st_size > maxBytes)
        return failed(WholeFile::Problem::TooLarge);

    file.bytes = QByteArray(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < file.bytes.size()) {
        const ssize_t n = ::read(descriptor.fd, file.bytes.data() + got, size_t(file.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(WholeFile::Problem::System, errno);
        if (n == 0)
            break;      // the file shrank while being read
        got += n;
    }
    file.bytes.truncate(got);
    return file;
}

} // namespace sorvane
