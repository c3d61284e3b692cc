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
    if (pending_ && (wantsNotify || interrupts)) {
        pending_ = false;
        ++request_;
        post(wantsNotify ? NotifyResult::Superseded : NotifyResult::Aborted, {});
    }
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

MediaDevice::Finished MediaPlayer::finishedCallback()
{
    const quint64 request = ++request_;
    // Runs on a device thread: only a queued call crosses over.
    return [this, request](bool ok, const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, request, ok, message] { deviceFinished(request, ok, message); },
            Qt::QueuedConnection);
    };
}

void MediaPlayer::deviceFinished(quint64 request, bool ok, const QString &message)
{
    if (!ok)
        error_ = message;
    if (!pending_ || request != request_)
        return;     // already answered as superseded or aborted
    pending_ = false;
    emit notified(ok ? NotifyResult::Successful : NotifyResult::Failure, message);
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
    requireOpen();
    const bool wantsNotify = beginCommand(true, true);
    const DeviceResult result = device_->play(finishedCallback());
    error_ = result.message;
    pending_ = result.ok && wantsNotify;
    return result.ok;
}

bool MediaPlayer::record()
{
    requireOpen();
    const bool wantsNotify = beginCommand(true, true);
    const DeviceResult result = device_->record(finishedCallback());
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
