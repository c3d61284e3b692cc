#include "core/TakeRecord.h"

#include "core/UserError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char magic[] = "sorvane-take-record\n";
constexpr char suffix[] = ".take";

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

// Paths may hold any byte but NUL, newlines included.
bool parse(const QByteArray &bytes, AbandonedTake &take)
{
    if (!bytes.startsWith(magic))
        return false;
    const QList<QByteArray> fields = bytes.mid(qsizetype(sizeof magic - 1)).split('\0');
    if (fields.size() != 3 || fields[0].isEmpty() || fields[1].isEmpty() || !fields[2].isEmpty())
        return false;
    take = AbandonedTake{fields[0], fields[1]};
    return true;
}

// Calls visit for every record in the folder with its name and an open descriptor.
void forEachRecord(const QByteArray &folder, const std::function<void(const QByteArray &, int)> &visit)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(suffix) && !name.startsWith('.'))
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        const QByteArray path = folder + '/' + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        visit(path, fd);
        ::close(fd);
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

} // namespace

QByteArray takeRecordFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/'))
        state = qgetenv("HOME") + "/.local/state";
    return state + "/sorvane";
}

TakeRecord::TakeRecord(const QByteArray &temporaryPath, const QByteArray &target)
{
    const QByteArray folder = takeRecordFolder();
    if (!makeFolders(folder))
        return;

    auto takenByAnother = [&] {
        bool taken = false;
        forEachRecord(folder, [&](const QByteArray &path, int fd) {
            AbandonedTake other;
            if (path != path_ && heldByAnother(fd) && parse(readAll(fd), other) && other.target == target)
                taken = true;
        });
        return taken;
    };

    // Written under a name the scan skips, locked, and only then given its
    // name, so a record is never seen unlocked or half written.
    QByteArray pattern = folder + "/.new-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const QByteArray contents = magic + temporaryPath + '\0' + target + '\0';
    const QByteArray path = folder + "/take-" + pattern.right(6) + suffix;
    if (::flock(fd, LOCK_EX) != 0 || ::write(fd, contents.constData(), size_t(contents.size())) != contents.size()
        || ::rename(pattern.constData(), path.constData()) != 0) {
        ::unlink(pattern.constData());
        ::close(fd);
        return;
    }
    fd_ = fd;
    path_ = path;
    // Checked once this record is held: of two programs starting the same
    // name at the same instant, neither can miss the other (both may refuse).
    if (takenByAnother()) {
        ::unlink(path_.constData());
        ::close(std::exchange(fd_, -1));
        throw UserError(QStringLiteral("ファイル %1 には別の録音が進行中です。終わるのを待つか、別の名前を選んでください")
                            .arg(displayPath(target)));
    }
}

TakeRecord::~TakeRecord()
{
    if (fd_ < 0)
        return;
    // Removed before it is unlocked: a scan that locks it in between sees a
    // record with no name left and leaves it.
    ::unlink(path_.constData());
    ::close(fd_);
}

void claimAbandonedTakes(const std::function<bool(const AbandonedTake &)> &handle)
{
    forEachRecord(takeRecordFolder(), [&](const QByteArray &path, int fd) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return;
        struct stat held;
        if (::fstat(fd, &held) != 0 || held.st_nlink == 0)
            return;
        AbandonedTake take;
        if (!parse(readAll(fd), take) || handle(take))
            ::unlink(path.constData());
    });
}
