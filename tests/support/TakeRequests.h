#pragma once

#include "take/Take.h"

#include <QVariant>

#include <QByteArray>

namespace sorvane {

// The one place where the tests and the benchmark describe a take: what it
// plays, where it records to and what it records.
TakeRequest takeRequest(Music music, const QByteArray &outputPath, SoundOrigin origin, Pace pace = Pace::RealTime);
// The same for a MIDI file read from its path (throws UserError as the
// program's own reading does).
TakeRequest takeRequest(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin,
                        Pace pace = Pace::RealTime);

// The result a take's finished() carried: the arguments a spy on it caught.
TakeResult spiedResult(const QList<QVariant> &finished);
// The messages of the result's warnings.
QStringList warningMessages(const TakeResult &result);

} // namespace sorvane
