#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The record of a take under way: one small file per take in the state folder
// ($XDG_STATE_HOME/sorvane, by default ~/.local/state/sorvane) naming the
// take's temporary file and its target. The file is held under an flock for
// as long as the take runs, so that a record nobody holds belongs to a
// program that died and its take can be saved on the next start, while the
// takes of a live program are never touched.
class TakeRecord
{
public:
    // Writes and holds the record. Throws UserError naming the target when
    // a live take (of this program or another) already records into it.
    // Where the state folder cannot be used the take runs unrecorded.
    TakeRecord(const QByteArray &temporaryPath, const QByteArray &target);
    // Removes the record: the take has ended and its owner has said where it is.
    ~TakeRecord();

    TakeRecord(const TakeRecord &) = delete;
    TakeRecord &operator=(const TakeRecord &) = delete;

private:
    QByteArray path_;
    int fd_ = -1;
};

// The folder that holds the records (made on first use, private).
QByteArray takeRecordFolder();

// A take whose program died while it ran.
struct AbandonedTake
{
    QByteArray temporaryPath;
    QByteArray target;
};

// Calls handle for each record that no live program holds, holding it
// meanwhile; the record is removed when handle returns true and kept for a
// later try otherwise. Unreadable records are removed.
void claimAbandonedTakes(const std::function<bool(const AbandonedTake &)> &handle);
