#pragma once

#include "core/FileFormats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// What the user chooses about the sound of the files made: in the settings
// dialog of the window and as flags of the command line, one description
// for both. The defaults make the files Sorvane has always made.
struct SoundSettings
{
    QByteArray soundFont;       // empty: the system's default soundfont
    FileFormat fileFormat = FileFormat::Wav16;
    int sampleRate = 44100;
    // Every file scaled so that its highest peak is at normalizedPeakDb.
    bool normalize = false;

    static constexpr double normalizedPeakDb = -1.0;
    static constexpr int sampleRates[] = {44100, 48000};

    friend bool operator==(const SoundSettings &a, const SoundSettings &b)
    {
        return a.soundFont == b.soundFont && a.fileFormat == b.fileFormat && a.sampleRate == b.sampleRate
               && a.normalize == b.normalize;
    }
};
