#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace sorvane {

// What the start-up found of takes whose program died while they ran.
struct RecoveredTakes
{
    QList<QByteArray> saved;                // the files made, each beside its take's target
    QList<QByteArray> droppedConversions;   // targets of fast conversions whose half-made file was removed
    QStringList problems;                   // what was refused, or could not be saved (tried again next time)
    // Every path the texts above may name, as its bytes: for a reader that
    // shows names escaped (ShownText).
    QList<QByteArray> named;
};

// Finds the takes that programs which died left behind (see TakeRecord) and
// acts only on what this program made: the hidden temporaries of its own
// name pattern that a record of the user's own, in the private state folder,
// names by device, inode and size. A real-time take is made valid and saved
// beside its target under the partial name, "name (途中まで).wav" (the
// extension is the temporary's: a take recorded as a WAV stays one); a take
// that holds no sound is removed. A fast conversion's temporary is removed:
// it is no take, and can be made again. A take's half-made encoding is
// removed with it. Anything a record names that is not such a file is left
// as it is. Takes of live programs are not touched.
RecoveredTakes recoverAbandonedTakes();

} // namespace sorvane
