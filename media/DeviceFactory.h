#pragma once

#include "media/MediaDevice.h"

#include <functional>
#include <memory>

// Opens the device that a file's extension calls for: .mid and .midi the
// MIDI sequencer, .wav the waveaudio recorder (case does not matter). Any
// other extension fails with MediaDeviceError.
using DeviceOpener = std::function<std::unique_ptr<MediaDevice>(const QByteArray &path)>;

std::unique_ptr<MediaDevice> openDeviceForFile(const QByteArray &path);
