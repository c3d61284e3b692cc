#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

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

// The callback of the playback or recording under way. A second play or
// record while one runs hands over a new callback, which the device thread
// then calls instead; guarded because the two threads meet here.
class FinishedSlot
{
public:
    void set(MediaDevice::Finished finished)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = std::move(finished);
    }
    void call(bool ok, const QString &message)
    {
        MediaDevice::Finished finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished = finished_;
        }
        if (finished)
            finished(ok, message);
    }

private:
    std::mutex mutex_;
    MediaDevice::Finished finished_;
};

// Clears a device's "running" flag when its thread leaves, however it leaves.
class RunningFlag
{
public:
    explicit RunningFlag(std::atomic<bool> &flag) : flag_(flag) {}
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag &) = delete;
    RunningFlag &operator=(const RunningFlag &) = delete;

private:
    std::atomic<bool> &flag_;
};
