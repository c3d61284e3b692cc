/*
 * Turns a caller's descriptor into an owning libsndfile handle: rewind, duplicate, then open the
 * duplicate, with a failure at any step returning its reason and no handle.
 */
#include "audiofile/SoundFile.h"

#include "core/UserError.h"

#include <sndfile.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

void SoundFileCloser::operator()(sf_private_tag *file) const
{
    sf_close(file);
}

SoundFileOpening openSoundFile(int fd, SoundFileMode mode, SF_INFO &info)
{
    // A descriptor that cannot seek, such as a pipe, is refused here, before anything is
    // duplicated.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return {nullptr, systemReason(errno)};
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return {nullptr, systemReason(errno)};
    SoundFile file(sf_open_fd(own, mode == SoundFileMode::Read ? SFM_READ : SFM_WRITE, &info, SF_TRUE));
    if (!file)
        return {nullptr, soundFileReason(nullptr)};
    return {std::move(file), {}};
}

QString soundFileReason(sf_private_tag *file)
{
    return QString::fromLocal8Bit(sf_strerror(file));
}

} // namespace sorvane
