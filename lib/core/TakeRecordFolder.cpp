/*
 * Opens and vets the folder through one descriptor, then reaches its entries relative to that
 * descriptor with openat, so a path swapped after the checks cannot redirect later work.
 * openRecordFolder comes first; forEachRecord and createIn take the descriptor it yields, while
 * readAll and heldByAnother work on a single open file.
 */
#include "core/TakeRecordFolder.h"

#include "core/TakeRecord.h"
#include "core/UserError.h"

#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::takeRecord {

namespace {

// Makes each leading part in turn: "/a/b" gives "/a", then "/a/b". EEXIST counts as success even
// when the name is not a folder; the O_DIRECTORY open that follows catches that.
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

// Why the folder open at fd may not hold records; empty when it may.
QString refusalOf(int fd)
{
    struct stat folder;
    if (::fstat(fd, &folder) != 0)
        return systemReason(errno);
    if (folder.st_uid != ::geteuid())
        return QCoreApplication::translate("TakeRecord", "このユーザーのフォルダーではありません");
    if (folder.st_mode & (S_IWGRP | S_IWOTH))
        return QCoreApplication::translate("TakeRecord", "グループまたは他のユーザーが書き込めます");
    return {};
}

struct DirectoryCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The names in the folder that a record may have, read before any is opened.
QList<QByteArray> recordNames(int folderFd)
{
    // Opens the folder afresh because closedir closes the descriptor its stream was given;
    // folderFd must outlast the listing.
    Descriptor list{::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const std::unique_ptr<DIR, DirectoryCloser> dir(list.fd >= 0 ? ::fdopendir(list.fd) : nullptr);
    if (!dir)
        return {};
    list.fd = -1;   // the stream's now
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(suffix) && !name.startsWith('.'))
            names.append(name);
    }
    return names;
}

} // namespace

RecordFolder openRecordFolder(bool create)
{
    const QByteArray path = takeRecordFolder();
    if (create && !makeFolders(path))
        return {};
    Descriptor folder{::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    QString why;
    if (folder.fd < 0) {
        // A missing folder is no refusal: both members of the result stay empty.
        if (errno == ENOENT)
            return {};
        // O_NOFOLLOW makes a symbolic link in the last component fail here; links earlier in the
        // path are still followed.
        why = errno == ELOOP || errno == ENOTDIR ? QCoreApplication::translate("TakeRecord", "フォルダーではありません")
                                                 : systemReason(errno);
    } else {
        why = refusalOf(folder.fd);
        if (why.isEmpty())
            return {std::move(folder), {}};
    }
    return {{},
            QCoreApplication::translate("TakeRecord", "録音の記録を置くフォルダー %1 を使いません (%2)。中のものには手を付けません。"
                                        "録音はできますが、途中で終了した録音は次の起動で保存されません。"
                                        "このユーザーの、権限 700 のフォルダーにしてください")
                .arg(displayPath(path), why)};
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, bytes.size());
        // The size is tested before the append, so a long file stops growing at up to 65536 + 4096
        // = 69632 bytes. A read error returns what came before it.
        if (got <= 0 || bytes.size() > 65536)
            return bytes;
        bytes.append(buffer, got);
    }
}

void forEachRecord(int folderFd, const std::function<void(const QByteArray &, int)> &visit)
{
    for (const QByteArray &name : recordNames(folderFd)) {
        // O_NONBLOCK keeps a FIFO with a record's name from blocking the open before fstat can
        // rule it out.
        Descriptor record{::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat file;
        if (record.fd >= 0 && ::fstat(record.fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid())
            visit(name, record.fd);
    }
}

bool heldByAnother(int fd)
{
    // A shared probe conflicts only with an exclusive lock held through another open of the file.
    // Failures other than EWOULDBLOCK count as not held.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

Descriptor createIn(int folderFd, const QByteArray &pattern, QByteArray &name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = pattern;
        const qsizetype at = candidate.indexOf("XXXXXX");
        // The pattern must contain "XXXXXX", since its position is used unchecked. Subtracting 1
        // leaves out the terminating NUL, giving indexes 0 to 61.
        for (qsizetype i = at; i < at + 6; ++i)
            candidate[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        Descriptor file{::openat(folderFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        // Only a name already taken is tried again; any other error ends the loop at once.
        if (file.fd >= 0 || errno != EEXIST) {
            name = candidate;
            return file;
        }
    }
    return {};
}

} // namespace sorvane::takeRecord
