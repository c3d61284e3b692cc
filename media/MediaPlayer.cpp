#include "media/MediaPlayer.h"

#include "media/UserError.h"

MediaPlayer::MediaPlayer(DeviceOpener opener, QObject *parent)
    : QObject(parent), opener_(std::move(opener))
{
}

MediaPlayer::~MediaPlayer()
{
    // Joins the device's threads before this object goes, so none of their
    // queued calls can target a dead player.
    device_.reset();
}

void MediaPlayer::post(NotifyResult result, const QString &message)
{
    QMetaObject::invokeMethod(
        this, [this, result, message] { emit notified(result, message); }, Qt::QueuedConnection);
}

// Returns whether this command asks for a notification, and answers a pending
// one that it supersedes or interrupts.
bool MediaPlayer::beginCommand(bool notifiesByDefault, bool interrupts)
{
    const bool wantsNotify = notifySetting_.value_or(notifiesByDefault);
    notifySetting_.reset();
    if (!pending_)
        return wantsNotify;
    DeviceEnd end;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end = deviceEnd_;
    }
    if (end.request == request_)
        answerPending(end.ok ? NotifyResult::Successful : NotifyResult::Failure, end.message);
    else if (wantsNotify || interrupts)
        answerPending(wantsNotify ? NotifyResult::Superseded : NotifyResult::Aborted, {});
    return wantsNotify;
}

bool MediaPlayer::finishCommand(bool wantsNotify, const DeviceResult &result)
{
    error_ = result.message;
    if (result.ok && wantsNotify)
        post(NotifyResult::Successful, {});
    return result.ok;
}

void MediaPlayer::requireOpen() const
{
    if (!device_)
        throw MediaDeviceError(QStringLiteral("MCI デバイスがありません"));
}

// The pending notification is answered now; its device callback, if it still
// comes, finds another request and is dropped.
void MediaPlayer::answerPending(NotifyResult result, const QString &message)
{
    pending_ = false;
    ++request_;
    post(result, message);
}

MediaDevice::Finished MediaPlayer::finishedCallback()
{
    const quint64 request = ++request_;
    // Runs on a device thread: it only records the end under the lock and
    // queues a call to the UI thread.
    return [this, request](bool ok, const QString &message) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deviceEnd_ = DeviceEnd{request, ok, message};
        }
        QMetaObject::invokeMethod(this, [this, request] { deviceFinished(request); }, Qt::QueuedConnection);
    };
}

void MediaPlayer::deviceFinished(quint64 request)
{
    DeviceEnd end;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        end = deviceEnd_;
    }
    if (end.request == request && !end.ok)
        error_ = end.message;
    if (!pending_ || request != request_)
        return;     // already answered
    pending_ = false;
    emit notified(end.ok ? NotifyResult::Successful : NotifyResult::Failure, end.message);
}

void MediaPlayer::open()
{
    const bool wantsNotify = beginCommand(false, true);
    device_.reset();
    try {
        device_ = opener_(fileName_);
    } catch (const UserError &error) {
        error_ = error.message();
        throw;
    }
    finishCommand(wantsNotify, DeviceResult::success());
}

bool MediaPlayer::play()
{
    return start(&MediaDevice::play);
}

bool MediaPlayer::record()
{
    return start(&MediaDevice::record);
}

// Play and record run on until the device ends them or a later command does.
bool MediaPlayer::start(DeviceResult (MediaDevice::*command)(MediaDevice::Finished))
{
    requireOpen();
    const bool wantsNotify = beginCommand(true, true);
    const DeviceResult result = (device_.get()->*command)(finishedCallback());
    error_ = result.message;
    pending_ = result.ok && wantsNotify;
    return result.ok;
}

bool MediaPlayer::stop()
{
    requireOpen();
    const bool wantsNotify = beginCommand(false, true);
    return finishCommand(wantsNotify, device_->stop());
}

bool MediaPlayer::save()
{
    requireOpen();
    const bool wantsNotify = beginCommand(false, false);
    return finishCommand(wantsNotify, device_->save(fileName_));
}

void MediaPlayer::close()
{
    const bool wantsNotify = beginCommand(false, true);
    if (!device_)
        return;
    device_.reset();
    finishCommand(wantsNotify, DeviceResult::success());
}
