#pragma once

#include "core/FileFormats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Which system the synthesiser plays a file as: the one the file's own
// reset message chooses, or one forced on every file.
enum class SoundMode { Auto, Gm, Gs, Xg };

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
    SoundMode mode = SoundMode::Auto;
    // The synthesiser's reverb and chorus: on or off, and how much (0 to 1).
    // The defaults are FluidSynth's own, as files have always been made.
    bool reverb = true;
    double reverbAmount = defaultReverbAmount;
    bool chorus = true;
    double chorusAmount = defaultChorusAmount;
    // How many voices sound at once at most; a note beyond steals one.
    int polyphony = defaultPolyphony;
    // A lossy file's quality, 0 to 10 (see FileQuality.h); -1 for the
    // format's default.
    int quality = -1;
    // With normalize: the loudness every file is brought to, in LUFS
    // (EBU R128), its peaks never above normalizedPeakDb; 0 for the peak
    // alone at normalizedPeakDb.
    double loudnessTarget = 0;
    static constexpr double loudnessTargets[] = {-14, -16, -23};

    static constexpr double normalizedPeakDb = -1.0;
    static constexpr int sampleRates[] = {44100, 48000};
    static constexpr double defaultReverbAmount = 0.9;
    static constexpr double defaultChorusAmount = 0.5;
    static constexpr int defaultPolyphony = 256;    // FluidSynth's
    static constexpr int minPolyphony = 16;
    static constexpr int maxPolyphony = 4096;
    // The mode's word on the command line and in the stored settings.
    static QString modeName(SoundMode mode)
    {
        switch (mode) {
        case SoundMode::Gm: return QStringLiteral("gm");
        case SoundMode::Gs: return QStringLiteral("gs");
        case SoundMode::Xg: return QStringLiteral("xg");
        case SoundMode::Auto: break;
        }
        return QStringLiteral("auto");
    }
    static std::optional<SoundMode> modeNamed(const QString &name)
    {
        for (SoundMode mode : {SoundMode::Auto, SoundMode::Gm, SoundMode::Gs, SoundMode::Xg})
            if (modeName(mode) == name)
                return mode;
        return std::nullopt;
    }

    friend bool operator==(const SoundSettings &a, const SoundSettings &b)
    {
        return a.soundFont == b.soundFont && a.fileFormat == b.fileFormat && a.sampleRate == b.sampleRate
               && a.normalize == b.normalize && a.mode == b.mode && a.reverb == b.reverb
               && a.reverbAmount == b.reverbAmount && a.chorus == b.chorus && a.chorusAmount == b.chorusAmount
               && a.polyphony == b.polyphony && a.quality == b.quality && a.loudnessTarget == b.loudnessTarget;
    }
};
