#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The kinds of file a take can be saved as, all written through libsndfile.
enum class FileFormat {
    Wav16,          // the default, the seed header's format
    Wav24,
    WavFloat32,
    Flac16,
    Flac24,
    OggVorbis,
};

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

// The file's extension without its dot: "wav", "flac", "ogg".
QString extensionOf(FileFormat format);
// The bits of a sample in the file (Ogg Vorbis has none: 0).
int bitsOf(FileFormat format);
// As the settings dialog names it: "WAV 16 ビット", "FLAC 24 ビット", "Ogg Vorbis"…
QString displayNameOf(FileFormat format);
// Every format, the default first.
QList<FileFormat> allFileFormats();

// The command line's words for a format: --format wav|flac|ogg with --bits
// 16|24|32 (32 is floating point, WAV only; ignored for Ogg Vorbis). Empty
// when the pair names no format.
std::optional<FileFormat> fileFormatFrom(const QString &container, int bits);
// How the format is remembered between runs ("wav16", "flac24", "ogg"…).
QString settingNameOf(FileFormat format);
std::optional<FileFormat> fileFormatFromSettingName(const QString &name);
