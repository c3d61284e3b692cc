#pragma once

#include "media/DeviceFactory.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <memory>

// A stand-in for the real devices: every command is written to a shared log
// ("open a.mid", "play a.mid", "stop out.wav", …), nothing makes a sound, and
// the test decides when playback ends and which commands fail.
struct DeviceScript
{
    QStringList log;
    QSet<QByteArray> failOpen;      // paths whose open throws
    bool failPlay = false;
    bool failRecord = false;
    bool failSave = false;
    MediaDevice::Finished playing;  // the callback of the playback under way

    DeviceOpener opener();
    // Ends the playback under way as the device would by itself.
    void endPlayback(bool ok = true, const QString &message = {});
    QStringList takeLog();
};

using DeviceScriptPtr = std::shared_ptr<DeviceScript>;
