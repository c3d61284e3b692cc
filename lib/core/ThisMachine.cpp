#include "core/ThisMachine.h"

#include "core/WholeFile.h"

#include <sys/vfs.h>
#include <unistd.h>

namespace sorvane {

namespace {

QByteArray machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QByteArray id = readWholeFile(path, 4096).bytes.trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace

QByteArray thisMachine()
{
    // Read once: a program does not move between machines.
    static const QByteArray machine = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            name[0] = '\0';
        const QByteArray id = machineId();
        return name[0] == '\0' && id.isEmpty() ? QByteArray() : QByteArray(name) + ' ' + id;
    }();
    return machine;
}

bool onDiskOfThisMachine(int fd)
{
    struct statfs system;
    if (::fstatfs(fd, &system) != 0)
        return false;
    // The f_type values of linux/magic.h.
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53:        // ext2, ext3, ext4
    case 0x58465342:    // XFS
    case 0x9123683E:    // Btrfs
    case 0xF2F52010:    // F2FS
    case 0x2FC12FC1:    // ZFS
    case 0xCA451A4E:    // bcachefs
    case 0x01021994:    // tmpfs
    case 0x858458F6:    // ramfs
    case 0x794C7630:    // overlayfs, as containers use it
    case 0x3153464A:    // JFS
    case 0x52654973:    // ReiserFS
        return true;
    default:
        return false;
    }
}

} // namespace sorvane
