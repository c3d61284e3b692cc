/*
 * Chooses the device class from the file name's extension alone, without looking at the content;
 * constructing the device opens it, so its exceptions reach the caller.
 */
#include "media/DeviceFactory.h"

#include "media/SequencerDevice.h"
#include "media/SynthRenderer.h"
#include "media/UserError.h"
#include "media/WaveAudioDevice.h"

std::unique_ptr<MediaDevice> openDeviceForFile(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    // A dot in a folder name doesn't count: "/a.b/take" has no extension, and neither has "take.",
    // while "take.MID" gives "mid".
    const QByteArray extension = dot > slash ? path.mid(dot + 1).toLower() : QByteArray();
    if (extension == "mid" || extension == "midi")
        return std::make_unique<SequencerDevice>(path, SynthRenderer::defaultSoundFont());
    if (extension == "wav")
        return std::make_unique<WaveAudioDevice>(path);
    if (extension.isEmpty())
        throw MediaDeviceError(QStringLiteral("ファイル %1 には拡張子がないため、開くデバイスを選べません")
                                   .arg(displayPath(path)));
    throw MediaDeviceError(QStringLiteral("ファイル %1 の拡張子 .%2 に対応するデバイスがありません")
                               .arg(displayPath(path), QString::fromLocal8Bit(extension)));
}
