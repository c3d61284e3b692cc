#pragma once

#include "core/Descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace sorvane {

// What a take under way will leave if its program dies: a real-time take is
// a recording worth saving; a fast conversion is worth nothing half made
// (it promises to leave no such file, and it can be made again at once).
enum class TakeKind { RealTime, FastConversion };

// The record of a take under way: one small file per take in the state folder
// ($XDG_STATE_HOME/sorvane, by default ~/.local/state/sorvane) naming the
// take's temporary file and its target. The file is held under an flock for
// as long as the take runs, so that a record nobody holds belongs to a
// program that died and its take can be saved on the next start, while the
// takes of a live program are never touched.
//
// The record says which file it means by more than its name: the
// temporary's device and inode, and a bound on its size that is raised
// before the file may grow past it (so it holds whenever the program is
// killed, and on disk before the data it covers). The state folder must be
// the user's own and writable by nobody else; where it is not, takes run
// unrecorded and nothing in it is acted on.
class TakeRecord
{
public:
    // Writes and holds the record of the temporary file open at
    // temporaryFd. Throws UserError naming the target when a live take (of
    // this program or another) already records into it. Where the state
    // folder cannot be used the take runs unrecorded.
    TakeRecord(TakeKind kind, const QByteArray &temporaryPath, int temporaryFd, const QByteArray &target);
    // Removes the record: the take has ended and its owner has said where it is.
    ~TakeRecord();

    TakeRecord(const TakeRecord &) = delete;
    TakeRecord &operator=(const TakeRecord &) = delete;

    // To be called before the temporary may grow to bytes. Cheap: the record
    // is written (and synced) only when bytes passes its bound, which then
    // grows by a step that shrinks such writes to a few dozen in a take.
    void allowSize(int64_t bytes);
    // Names a second temporary of the take, in the same folder as the
    // first (the take made into its format), to be removed with it. Once.
    void addEncodingTemporary(const QByteArray &name, int fd);

private:
    bool anotherTakeInto(const QByteArray &target) const;

    Descriptor folder_;         // the state folder
    QByteArray name_;
    Descriptor record_;         // the record, locked while the take runs
    int64_t sizeBound_ = 0;
    bool hasEncoding_ = false;
};

// The folder that holds the records, as its path reads (made on first use,
// private).
QByteArray takeRecordFolder();

// A take whose program died while it ran, as its record describes it.
struct AbandonedTake
{
    // thisMachine() of the program that wrote the record; empty in a record
    // written before records said it.
    QByteArray machine;
    TakeKind kind = TakeKind::RealTime;
    QByteArray temporaryPath;
    uint64_t device = 0;        // of the temporary
    uint64_t inode = 0;
    int64_t sizeBound = 0;      // the temporary was never larger
    QByteArray target;
    // The take's encoding, in the temporary's folder; empty when none was
    // begun.
    QByteArray encodingName;
    uint64_t encodingDevice = 0;
    uint64_t encodingInode = 0;
};

// Calls handle for each record of the user's own, written on this machine,
// that no live program holds, holding it meanwhile; the record is removed
// when handle returns true and kept for a later try otherwise. Records of
// another owner or of another machine (a state folder that NFS shares), and
// anything in a state folder that is not private, are never touched; a
// record that does not say its machine is taken for this machine's only on
// a disk of its own (onDiskOfThisMachine). Returns what the user should hear
// of: a refused state folder, records that could not be read (removed, the
// files they name left alone), records left because their machine is not
// known; the paths those texts name are added to named.
QStringList claimAbandonedTakes(const std::function<bool(const AbandonedTake &)> &handle, QList<QByteArray> &named);

} // namespace sorvane
