/*
 * Plays the part of a media device without any sound: the opener makes devices that share one
 * DeviceScript, write their commands to its log and read from it which of them fail. A successful
 * play leaves its callback in the script, where endPlayback picks it up. The script must outlive
 * its opener and devices, which hold plain references to it.
 */
#include "ScriptedDevice.h"

#include "media/UserError.h"

#include <QFileInfo>

namespace {

class ScriptedDevice : public MediaDevice
{
public:
    ScriptedDevice(DeviceScript &script, const QByteArray &path)
        : script_(script), name_(QFileInfo(QString::fromLocal8Bit(path)).fileName())
    {
        // Throwing before the log call means a failed open leaves no "open" line, and no "close"
        // either, since the destructor does not run for an object whose constructor threw.
        if (script_.failOpen.contains(path))
            throw MediaDeviceError(QStringLiteral("ファイル %1 を開けません (テスト)").arg(name_));
        log("open");
    }
    ~ScriptedDevice() override { log("close"); }

    DeviceResult play(Finished finished) override
    {
        // Logged before the failure check, so a command that fails still shows in the log. A
        // failed play leaves the script's callback as it was.
        log("play");
        if (script_.failPlay)
            return DeviceResult::failure(QStringLiteral("再生に失敗 (テスト)"));
        script_.playing = std::move(finished);
        return DeviceResult::success();
    }
    DeviceResult record(Finished) override
    {
        log("record");
        return script_.failRecord ? DeviceResult::failure(QStringLiteral("録音に失敗 (テスト)"))
                                  : DeviceResult::success();
    }
    DeviceResult stop() override
    {
        log("stop");
        return DeviceResult::success();
    }
    DeviceResult save(const QByteArray &path) override
    {
        log("save");
        if (script_.failSave)
            return DeviceResult::failure(
                QStringLiteral("ファイル %1 に録音を保存できません (テスト)").arg(QString::fromLocal8Bit(path)));
        return DeviceResult::success();
    }

private:
    void log(const char *command) { script_.log << QLatin1String(command) + QLatin1Char(' ') + name_; }

    DeviceScript &script_;
    QString name_;
};

} // namespace

DeviceOpener DeviceScript::opener()
{
    return [this](const QByteArray &path) -> std::unique_ptr<MediaDevice> {
        return std::make_unique<ScriptedDevice>(*this, path);
    };
}

void DeviceScript::endPlayback(bool ok, const QString &message)
{
    // The callback is taken out before it is called, so it may start another playback without the
    // new callback being lost, and a second call here does nothing.
    if (auto finished = std::exchange(playing, nullptr))
        finished(ok, message);
}

QStringList DeviceScript::takeLog()
{
    // Empties the log as well, so each call returns just the commands since the last one.
    return std::exchange(log, {});
}
