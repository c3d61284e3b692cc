#pragma once

#include "media/DeviceFactory.h"

#include <QObject>
#include <memory>
#include <mutex>
#include <optional>

// An invisible media player: the device commands that the recording sequences
// use, with the completion notification of the classic media control
// interface. Lives on the UI thread; notifications are delivered there,
// queued, to this player only.
//
// Notifications: a command asks for one when its default says so or when
// notify was set just before it (the setting is consumed by that command).
// Commands that finish at once (open, stop, save, close) post theirs right
// away; play and record post theirs when the device ends by itself. A pending
// notification is reported Superseded when a later command asks for one of
// its own, Aborted when a later command interrupts it without asking, so each
// request gets exactly one answer; a device that had already come to its end
// keeps its own answer. A command that fails posts none.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class NotifyResult { Successful, Superseded, Aborted, Failure };
    Q_ENUM(NotifyResult)

    explicit MediaPlayer(DeviceOpener opener = openDeviceForFile, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void setFileName(const QByteArray &path) { fileName_ = path; }
    const QByteArray &fileName() const { return fileName_; }
    void setNotify(bool notify) { notifySetting_ = notify; }
    bool isOpen() const { return device_ != nullptr; }

    // Closes the device if open, then opens the one for fileName()'s
    // extension. Throws MediaDeviceError; the player then stays closed.
    void open();
    // These return false on failure, with the cause in errorMessage(). On a
    // closed player they throw MediaDeviceError ("MCI デバイスがありません").
    bool play();
    bool record();
    bool stop();
    bool save();
    // Does nothing when closed.
    void close();

    // The cause of the last failed command; empty after a success.
    const QString &errorMessage() const { return error_; }

signals:
    void notified(MediaPlayer::NotifyResult result, const QString &message);

private:
    bool start(DeviceResult (MediaDevice::*command)(MediaDevice::Finished));
    bool beginCommand(bool notifiesByDefault, bool interrupts);
    bool finishCommand(bool wantsNotify, const DeviceResult &result);
    void requireOpen() const;
    void post(NotifyResult result, const QString &message);
    void deviceFinished(quint64 request);
    void answerPending(NotifyResult result, const QString &message);
    MediaDevice::Finished finishedCallback();

    DeviceOpener opener_;
    QByteArray fileName_;
    std::optional<bool> notifySetting_;
    std::unique_ptr<MediaDevice> device_;
    QString error_;
    bool pending_ = false;      // a play or record notification not yet answered
    quint64 request_ = 0;       // the request that the pending notification answers

    // How the device thread reported the end of a request; guarded by mutex_.
    struct DeviceEnd
    {
        quint64 request = 0;
        bool ok = false;
        QString message;
    };
    std::mutex mutex_;
    DeviceEnd deviceEnd_;
};
