#pragma once

#include "WavAnalysis.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace sorvane {

// A second, independent recording of the source a device take records from,
// made by parecord while the take runs: what the sound server delivered. A
// gap that is in the take and in this recording too is the server's; a gap
// only in the take is the take's own.
//
// It runs on the test's event loop and collects what parecord writes as it
// comes, so that a long take does not fill the pipe.
class MonitorWitness
{
public:
    // source: the server's name for it; empty: as the take resolves it
    // (PULSE_SOURCE when set, the default source otherwise).
    explicit MonitorWitness(const QByteArray &source = {});
    ~MonitorWitness();
    MonitorWitness(const MonitorWitness &) = delete;
    MonitorWitness &operator=(const MonitorWitness &) = delete;

    // Starts recording and waits until the server delivers (the take must
    // not begin before its witness does). False, with error(), when it
    // could not; the take can still run, but no gap of it can be excused.
    bool start(int deadlineMs = 10000);
    // Stops recording and gives what was recorded (44100 Hz, stereo).
    WavContents stop();
    // Why there is no witness; empty when it records.
    QString error() const { return error_; }

private:
    QByteArray source_;
    QProcess parecord_;
    QByteArray recorded_;
    QString error_;
};

} // namespace sorvane
