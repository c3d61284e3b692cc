#pragma once

#include <QByteArray>

namespace sorvane {

// How replacing a file's contents ended; error is the system's errno of the
// step that failed.
struct AtomicWriteResult
{
    enum class Failure {
        None,
        Create,    // no new file could be made beside the target, or the target may not be replaced
        Write,     // the bytes did not all reach the disk
        Replace,   // the complete new file could not take the target's place
    };
    Failure failure = Failure::None;
    int error = 0;

    bool ok() const { return failure == Failure::None; }
};

// Writes bytes into a new file beside path and renames it over path once
// every byte is on disk, so that path holds either its old contents or all of
// the new ones. On any failure the new file is removed and path is left as it
// was. The new file keeps the mode (and, where allowed, the owner) of the file
// it replaces; a file made anew gets 0666 less the umask. A symbolic link at
// path is replaced by the file, not written through; an existing file that
// may not be written, and anything at path that is not a file (a device, a
// pipe, a folder), is not replaced.
AtomicWriteResult writeFileAtomically(const QByteArray &path, const QByteArray &bytes);

} // namespace sorvane
