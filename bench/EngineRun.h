#pragma once

#include "ui/WindowRecording.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>

namespace sorvane {

// Runs the event loop while the window's recording works: from start() until
// it is idle again, a failure, or timeoutMs. Returns the failure, or empty.
inline QString runUntilIdle(WindowRecording &engine, const std::function<void()> &start, int timeoutMs,
                            const QString &timedOut)
{
    QString failure;
    QEventLoop loop;
    QObject::connect(&engine, &WindowRecording::failed, &loop, [&](const QString &message) {
        failure = message;
        loop.quit();
    });
    QObject::connect(&engine, &WindowRecording::startEnabledChanged, &loop, [&](bool enabled) {
        if (enabled)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] {
        failure = timedOut;
        loop.quit();
    });
    start();
    loop.exec();
    return failure;
}

} // namespace sorvane
