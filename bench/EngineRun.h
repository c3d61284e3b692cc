#pragma once

#include "recording/RecordingEngine.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>

// Runs the event loop while the engine works: from start() until the engine
// is idle again, a failure, or timeoutMs. Returns the failure, or empty.
inline QString runUntilIdle(RecordingEngine &engine, const std::function<void()> &start, int timeoutMs,
                            const QString &timedOut)
{
    QString failure;
    QEventLoop loop;
    QObject::connect(&engine, &RecordingEngine::failed, &loop, [&](const QString &message) {
        failure = message;
        loop.quit();
    });
    QObject::connect(&engine, &RecordingEngine::startEnabledChanged, &loop, [&](bool enabled) {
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
