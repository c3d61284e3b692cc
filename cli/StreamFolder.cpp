#include "cli/StreamFolder.h"

#include "core/Descriptor.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

struct Kind
{
    const char *prefix;     // then six random characters
    const char *ownFile;    // what it holds besides its mark, removed with it; or none
};

// The copy of standard input is worth nothing once its run is gone; the
// file made for the standard output is left where it is.
const Kind inputKind{"sorvane-convert-stdin-", StreamFolder::inputFileName};
const Kind outputKind{"sorvane-convert-stdout-", nullptr};

const Kind &kindOf(StreamFolder::Stream stream)
{
    return stream == StreamFolder::Stream::Input ? inputKind : outputKind;
}

// The names in the folder open at fd, but "." and "..". False when it
// cannot be read.
bool namesIn(int fd, QList<QByteArray> &names)
{
    // A copy for the listing to own and close.
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        errno = error;
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return true;
}

// Removes the folder of a killed run, open at folderFd as name in the
// temporary folder and locked through its mark: its files, then the folder
// itself if the name is still it. Empty, or why the folder stays.
QString removeFolder(const Kind &kind, int tempFd, const QByteArray &name, int folderFd, const struct stat &looked,
                     QList<QByteArray> &named)
{
    QList<QByteArray> own{QByteArray(OwnerMark::fileName)};
    if (kind.ownFile)
        own.prepend(QByteArray(kind.ownFile));
    QList<QByteArray> held;
    if (!namesIn(folderFd, held))
        return systemReason(errno);
    QList<QByteArray> others;
    for (const QByteArray &file : held) {
        if (!own.contains(file))
            others << file;
    }
    if (!others.isEmpty()) {
        named << others;
        return QCoreApplication::translate("StreamFolder", "ほかのファイル (%1) があります").arg(displayPath(others.join(", ")));
    }
    for (const QByteArray &file : own) {
        struct stat found;
        if (::fstatat(folderFd, file.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return systemReason(errno);
        }
        if (!S_ISREG(found.st_mode) || found.st_uid != ::geteuid()) {
            named << file;
            return QCoreApplication::translate("StreamFolder", "%1 はこのユーザーの通常のファイルではありません").arg(displayPath(file));
        }
        if (::unlinkat(folderFd, file.constData(), 0) != 0 && errno != ENOENT)
            return systemReason(errno);
    }
    struct stat now;
    if (::fstatat(tempFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != looked.st_dev
        || now.st_ino != looked.st_ino)
        return {};      // gone, or another folder by that name now: not one to remove
    if (::unlinkat(tempFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return systemReason(errno);
    return {};
}

} // namespace

StreamFolder::StreamFolder(Stream stream)
    : folder_(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kindOf(stream).prefix) + QStringLiteral("XXXXXX"))
{
    if (!folder_.isValid())
        throw UserError(QCoreApplication::translate("StreamFolder", "一時フォルダー %1 を作れません (%2)")
                            .arg(QDir::tempPath(), folder_.errorString()));
    const Descriptor folder(::open(QFile::encodeName(folder_.path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd >= 0)
        mark_ = std::make_unique<OwnerMark>(folder.fd);
}

QByteArray StreamFolder::filePath(const QString &name) const
{
    return QFile::encodeName(folder_.filePath(name));
}

QStringList StreamFolder::removeFoldersOfKilledRuns(QList<QByteArray> &named)
{
    QStringList problems;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    const Descriptor tempFolder(::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QList<QByteArray> names;
    if (tempFolder.fd < 0 || !namesIn(tempFolder.fd, names))
        return problems;
    for (const QByteArray &name : names) {
        const Kind *kind = nullptr;
        for (const Kind *candidate : {&inputKind, &outputKind}) {
            const QByteArray prefix(candidate->prefix);
            if (name.startsWith(prefix) && name.size() == prefix.size() + 6)
                kind = candidate;
        }
        struct stat looked;
        if (!kind || ::fstatat(tempFolder.fd, name.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(looked.st_mode) || looked.st_uid != ::geteuid() || (looked.st_mode & (S_IRWXG | S_IRWXO)))
            continue;
        const Descriptor folder(::openat(tempFolder.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (folder.fd < 0 || ::fstat(folder.fd, &opened) != 0 || opened.st_dev != looked.st_dev
            || opened.st_ino != looked.st_ino)
            continue;
        Descriptor mark;
        if (OwnerMark::ownerOf(folder.fd, mark.fd) != OwnerMark::Owner::Killed)
            continue;
        const QByteArray path = temp + '/' + name;
        if (const QString why = removeFolder(*kind, tempFolder.fd, name, folder.fd, looked, named); !why.isEmpty()) {
            problems << QCoreApplication::translate("StreamFolder", "終了しなかった実行の一時フォルダー %1 を残しました: %2")
                            .arg(displayPath(path), why);
            named << path;
        }
    }
    return problems;
}

} // namespace sorvane
