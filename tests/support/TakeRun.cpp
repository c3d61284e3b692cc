/*
 * Runs one take from request to end and keeps what its signals report in plain members that a test
 * can read later. start() makes and starts the take, waitForEnd() turns the event loop until the
 * finished handler sets ended, and record() does both. None of the flags is reset, so each take
 * needs a TakeRun of its own.
 */
#include "TakeRun.h"

#include "TakeRequests.h"

#include "core/UserError.h"
#include "take/Takes.h"

#include <QFile>
#include <QTest>

namespace sorvane {

TakeRun::TakeRun() : takes(standardTakes()) {}

TakeRun::~TakeRun() = default;

void TakeRun::start(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin)
{
    clock.start();
    try {
        take = takes(takeRequest(midiPath, outputPath, origin));
        // Connected before take->start(), so that an end or notice reported during that call is
        // caught too.
        QObject::connect(take.get(), &Take::finished, [this](const TakeResult &ended_) {
            ended = true;
            result = ended_;
            complete = ended_.made();
            message = ended_.message;
            for (const TakeWarning &warning : ended_.warnings)
                notices << warning.message;
        });
        QObject::connect(take.get(), &Take::notice, [this](const QString &text) { notices << text; });
        take->start();
        started = true;
        sinceStart.start();
    } catch (const UserError &error) {
        // Reached when reading the MIDI file, making the take or starting it throws; started stays
        // false.
        startError = error.message();
    }
}

void TakeRun::start(const QString &midiPath, const QString &outputPath, SoundOrigin origin)
{
    start(QFile::encodeName(midiPath), QFile::encodeName(outputPath), origin);
}

bool TakeRun::waitForEnd(int ms)
{
    return QTest::qWaitFor([this] { return ended; }, ms);
}

bool TakeRun::record(const QByteArray &midiPath, const QByteArray &outputPath, SoundOrigin origin, int ms)
{
    start(midiPath, outputPath, origin);
    // A failed start returns at once instead of waiting out ms for an end that cannot come.
    return started && waitForEnd(ms) && complete;
}

bool TakeRun::record(const QString &midiPath, const QString &outputPath, SoundOrigin origin, int ms)
{
    return record(QFile::encodeName(midiPath), QFile::encodeName(outputPath), origin, ms);
}

QString TakeRun::failure() const
{
    if (!started)
        return QStringLiteral("did not start: ") + startError;
    if (!ended)
        return QStringLiteral("did not end");
    return complete ? QString() : QStringLiteral("incomplete: ") + message;
}

} // namespace sorvane
