#pragma once

#include <QByteArray>

namespace sorvane {

// Which machine wrote a file that other machines may read too: the state
// folder, or a temporary folder, may lie on a home directory that NFS
// shares between the machines of a cluster. A lock taken there by a
// program on another machine need not be seen here (NFS mounted with
// local_lock or nolock), so a file of a live program there could look
// abandoned; only the machine that wrote it may say.
//
// The field is the host name and the machine id (/etc/machine-id) together:
// machines made from one image may share the id, and machines named alike
// seldom share it too. A machine whose name changes takes the records it
// wrote before for another machine's, and leaves them. Empty only where
// neither is known.
QByteArray thisMachine();

// Whether the folder open at fd lies on a file system that only this
// machine writes to: a disk of its own (ext4, XFS, Btrfs, tmpfs, …). A
// network or cluster file system, FUSE, or one not known here counts as
// shared.
bool onDiskOfThisMachine(int fd);

} // namespace sorvane
