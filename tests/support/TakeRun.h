#pragma once

#include "take/Take.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

namespace sorvane {

// One real take through the devices, run on the event loop, with what it
// reported: whether it started (and if not, why), how it ended, its notices.
struct TakeRun
{
    TakeFactory takes;
    std::unique_ptr<Take> take;
    bool started = false;
    QString startError;
    bool ended = false;
    bool complete = false;
    QString message;
    TakeResult result;
    // What the take said in passing, then the warnings of its result.
    QStringList notices;
    QElapsedTimer clock;        // from the request
    QElapsedTimer sinceStart;   // from the moment the take runs

    TakeRun();
    ~TakeRun();

    // Paths are the file system's bytes.
    void start(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin);
    void start(const QString &midiPath, const QString &outputPath, SoundOrigin origin);
    bool waitForEnd(int ms = 30000);

    // Starts the take and waits for it to end: true when it started and
    // ended complete within ms; failure() then says what went wrong.
    bool record(const QString &midiPath, const QString &outputPath, SoundOrigin origin, int ms = 30000);
    bool record(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin, int ms = 30000);
    QString failure() const;
};

} // namespace sorvane
