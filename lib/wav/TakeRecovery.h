#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// What the start-up found of takes whose program died while they ran.
struct RecoveredTakes
{
    QList<QByteArray> saved;    // the files made, each beside its take's target
    QStringList problems;       // takes that could not be saved (tried again next time)
};

// Finds the takes that programs which died left behind (see TakeRecord),
// makes each a valid WAV and saves it beside its target under the partial
// name, "name (途中まで).wav" (.wav whatever the target's extension: the
// recording of a take in another format is a WAV file). A take that holds no sound is removed. Takes of
// live programs are not touched.
RecoveredTakes recoverAbandonedTakes();

// Makes the RIFF and data sizes of the WAV file open at fd agree with its
// length, cutting a last partial frame. Returns the frames it holds, or -1
// with problem set when it is not a WAV file with a data chunk.
int64_t repairWavSizes(int fd, QString &problem);
