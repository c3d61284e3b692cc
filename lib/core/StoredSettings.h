#pragma once

#include "core/SoundSettings.h"

class QSettings;

namespace sorvane {

// The settings as the last run of the window left them, each read by its
// row of the settings table: anything missing or unreadable is the default.
SoundSettings storedSoundSettings(const QSettings &stored);
void storeSoundSettings(QSettings &stored, const SoundSettings &settings);

} // namespace sorvane
