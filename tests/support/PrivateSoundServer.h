#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace sorvane {

// A sound server of the test's own (the same set-up as the test command's:
// null sink, its monitor as default source), so that a test can take it away
// in the middle of a take without disturbing the others.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    bool start();
    // The PULSE_SERVER address of this server.
    const QByteArray &address() const { return address_; }
    // Kills the server at once, as a crash would.
    void kill();

private:
    QTemporaryDir dir_;
    QByteArray address_;
};

// Streams that the default server holds (sink inputs and source outputs).
int soundServerStreamCount();

} // namespace sorvane
