#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Result of a device command other than opening.
struct DeviceResult
{
    bool ok = true;
    QString message;    // the cause, for the user, when !ok

    static DeviceResult success() { return {}; }
    static DeviceResult failure(QString why) { return {false, std::move(why)}; }
};

// One open media device. Constructing a device opens it (and throws
// MediaDeviceError when it cannot); destroying it closes it and waits for its
// threads. Commands are called on the UI thread only.
class MediaDevice
{
public:
    // Called on a device thread when a playback or recording that was started
    // comes to an end by itself: ok at its natural end, !ok with the cause when
    // it broke off. Never called once stop() or the destructor has returned.
    using Finished = std::function<void(bool ok, const QString &message)>;

    virtual ~MediaDevice() = default;

    virtual DeviceResult play(Finished finished) = 0;
    virtual DeviceResult record(Finished finished) = 0;
    virtual DeviceResult stop() = 0;
    virtual DeviceResult save(const QByteArray &path) = 0;
};
