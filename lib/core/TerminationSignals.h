#pragma once

#include "core/Descriptor.h"

#include <QObject>

class QSocketNotifier;

namespace sorvane {

// Whether a termination signal has come since the latest TerminationSignals
// began to listen. The handler itself sets it, so that work that holds up
// the event loop (reading a large MIDI file) can look now and then and give
// up, throwing Interrupted (UserError.h); received() follows all the same.
bool terminationRequested();

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made
// the object, so that a program asked to end (a logout, Ctrl+C, kill) ends
// the way it does when its user closes it, keeping the take under way.
//
// One at a time per process: the handlers write into a pipe that only the
// latest instance reads. While none lives the signals have their default
// effect again.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Emitted once per signal received, from the event loop.
    void received(int signalNumber);

private:
    void readPipe();

    Descriptor readEnd_;    // of the pipe the handler writes into
    Descriptor writeEnd_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace sorvane
