#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sorvane {

// A tmpfs of the given size mounted over a folder for the length of a test
// (root only; mounted stays false elsewhere, and the test skips).
struct TinyDisk
{
    TinyDisk(const QString &folder, int kilobytes, bool readOnly = false) : path(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted = ::geteuid() == 0
                  && ::mount("sorvane-test", path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                             options.constData()) == 0;
    }
    ~TinyDisk()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    QByteArray path;
    bool mounted = false;
};

// Fills the disk holding folder with a file in a folder of its own until
// only `leave` bytes are free; false when the disk cannot be brought there.
inline bool fillDiskLeaving(const QString &folder, qint64 leave)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs disk;
    if (::statvfs(path.constData(), &disk) != 0)
        return false;
    const qint64 filler = qint64(disk.f_bavail) * qint64(disk.f_frsize) - leave;
    if (filler < 0 || !QDir(folder).mkpath(QStringLiteral("filler")))
        return false;
    QFile file(folder + QStringLiteral("/filler/filler"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(filler, 'f')) != filler || !file.flush())
        return false;
    file.close();
    return ::statvfs(path.constData(), &disk) == 0 && qint64(disk.f_bavail) * qint64(disk.f_frsize) == leave;
}

} // namespace sorvane
