/*
 * Runs parecord as a child process and gathers its raw output in recorded_. start() returns once
 * the first bytes are in, the output handler goes on appending while the event loop runs, and
 * stop() ends the process and turns the bytes into samples. A failed start leaves its message in
 * error_, which stop() hands on instead of a recording.
 */
#include "MonitorWitness.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace sorvane {

MonitorWitness::MonitorWitness(const QByteArray &source) : source_(source)
{
    if (source_.isEmpty())
        source_ = qEnvironmentVariableIsEmpty("PULSE_SOURCE") ? QByteArray("@DEFAULT_SOURCE@") : qgetenv("PULSE_SOURCE");
    QObject::connect(&parecord_, &QProcess::readyReadStandardOutput, &parecord_,
                     [this] { recorded_ += parecord_.readAllStandardOutput(); });
}

MonitorWitness::~MonitorWitness()
{
    // The output handler writes to recorded_, which is destroyed before parecord_, so the process
    // has to end here, while both exist.
    if (parecord_.state() != QProcess::NotRunning) {
        parecord_.kill();
        parecord_.waitForFinished(5000);
    }
}

bool MonitorWitness::start(int deadlineMs)
{
    // The take's own capture latency, so that both see the server's
    // fragments alike.
    parecord_.start(QStringLiteral("parecord"),
                    {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=100"), QStringLiteral("-d"),
                     QString::fromUtf8(source_)});
    if (!parecord_.waitForStarted(deadlineMs)) {
        error_ = QStringLiteral("parecord did not start: ") + parecord_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(deadlineMs);
    // Waiting with qWait() lets the output handler run; a plain sleep would leave recorded_ empty.
    while (recorded_.isEmpty() && parecord_.state() == QProcess::Running && !deadline.hasExpired())
        QTest::qWait(10);
    if (recorded_.isEmpty()) {
        error_ = parecord_.state() == QProcess::Running
                     ? QStringLiteral("parecord delivered nothing from %1 within %2 ms")
                           .arg(QString::fromUtf8(source_)).arg(deadlineMs)
                     : QStringLiteral("parecord ended: ") + QString::fromLocal8Bit(parecord_.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

WavContents MonitorWitness::stop()
{
    WavContents wav;
    wav.sampleRate = 44100;
    wav.channels = 2;
    if (parecord_.state() != QProcess::NotRunning) {
        parecord_.terminate();
        if (!parecord_.waitForFinished(5000)) {
            parecord_.kill();
            parecord_.waitForFinished(5000);
        }
    }
    recorded_ += parecord_.readAllStandardOutput();
    if (!error_.isEmpty()) {
        wav.error = error_;
        return wav;
    }
    const qsizetype frameBytes = 4;
    // A frame is two 16-bit samples. A cut-off last frame is dropped: 10 bytes give 2 frames, so 4
    // samples.
    wav.samples.resize(size_t(recorded_.size() / frameBytes) * 2);
    memcpy(wav.samples.data(), recorded_.constData(), wav.samples.size() * sizeof(int16_t));
    wav.valid = true;
    return wav;
}

} // namespace sorvane
