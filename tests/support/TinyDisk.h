#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <sys/mount.h>
#include <unistd.h>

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
