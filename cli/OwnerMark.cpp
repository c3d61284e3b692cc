#include "cli/OwnerMark.h"

#include "core/Descriptor.h"
#include "core/ThisMachine.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sorvane {

namespace {

// "sorvane-owner 1\n" "pid " digits "\n" machine (to the end of the file).
constexpr char magic[] = "sorvane-owner 1\n";
constexpr char newName[] = ".owner-new";

QByteArray contents()
{
    return magic + QByteArray("pid ") + QByteArray::number(qlonglong(::getpid())) + '\n' + thisMachine();
}

// The machine a mark names, or false when it is no mark.
bool machineOf(const QByteArray &mark, QByteArray &machine)
{
    if (!mark.startsWith(magic))
        return false;
    const qsizetype line = mark.indexOf('\n', sizeof magic - 1);
    if (line < 0 || !mark.mid(sizeof magic - 1).startsWith("pid "))
        return false;
    machine = mark.mid(line + 1);
    return true;
}

} // namespace

OwnerMark::OwnerMark(int folderFd)
{
    // Written and locked under a name the look skips, then given its own:
    // a mark is never seen unlocked while its program runs.
    Descriptor mark{::openat(folderFd, newName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (mark.fd < 0)
        return;
    const QByteArray bytes = contents();
    if (::flock(mark.fd, LOCK_EX) != 0 || ::write(mark.fd, bytes.constData(), size_t(bytes.size())) != bytes.size()
        || ::renameat(folderFd, newName, folderFd, fileName) != 0) {
        ::unlinkat(folderFd, newName, 0);
        return;
    }
    fd_ = std::exchange(mark.fd, -1);
}

OwnerMark::~OwnerMark()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OwnerMark::Owner OwnerMark::ownerOf(int folderFd, int &markFd)
{
    Descriptor mark{::openat(folderFd, fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat file;
    if (mark.fd < 0 || ::fstat(mark.fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()
        || file.st_size > 4096)
        return Owner::Unmarked;
    QByteArray bytes(qsizetype(file.st_size), '\0');
    QByteArray machine;
    if (::pread(mark.fd, bytes.data(), size_t(bytes.size()), 0) != bytes.size() || !machineOf(bytes, machine))
        return Owner::Unmarked;
    if (machine != thisMachine())
        return Owner::Elsewhere;
    if (::flock(mark.fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Owner::Running : Owner::Unmarked;
    // Another start that held it first has removed it meanwhile.
    if (::fstat(mark.fd, &file) != 0 || file.st_nlink == 0)
        return Owner::Unmarked;
    markFd = std::exchange(mark.fd, -1);
    return Owner::Killed;
}

} // namespace sorvane
