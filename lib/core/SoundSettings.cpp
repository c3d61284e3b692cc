/*
 * Describes the audio file formats: a format gives its container, bit depth, setting name and
 * display name, and a container with its bits, or a setting name, gives the format back. Both
 * directions scan one constant table. Lookups by format go through rowOf and get a row whatever
 * they ask for, while the two searches by name return nullopt when no row fits.
 */
#include "core/SoundSettings.h"

namespace {

struct FormatRow
{
    FileFormat format;
    const char *container;
    int bits;
    const char *settingName;
    const char *displayName;    // UTF-8
};

// The one table of the formats: every name of a format comes from here.
const FormatRow formatTable[] = {
    {FileFormat::Wav16, "wav", 16, "wav16", "WAV 16 ビット"},
    {FileFormat::Wav24, "wav", 24, "wav24", "WAV 24 ビット"},
    {FileFormat::WavFloat32, "wav", 32, "wav32f", "WAV 32 ビット浮動小数点"},
    {FileFormat::Flac16, "flac", 16, "flac16", "FLAC 16 ビット"},
    {FileFormat::Flac24, "flac", 24, "flac24", "FLAC 24 ビット"},
    {FileFormat::OggVorbis, "ogg", 0, "ogg", "Ogg Vorbis"},
};

const FormatRow &rowOf(FileFormat format)
{
    for (const FormatRow &row : formatTable) {
        if (row.format == format)
            return row;
    }
    // A format without a row reads as the first one, 16-bit WAV, with no error, so a new format
    // needs its own row.
    return formatTable[0];
}

} // namespace

QString extensionOf(FileFormat format)
{
    return QString::fromLatin1(rowOf(format).container);
}

int bitsOf(FileFormat format)
{
    return rowOf(format).bits;
}

QString displayNameOf(FileFormat format)
{
    return QString::fromUtf8(rowOf(format).displayName);
}

QList<FileFormat> allFileFormats()
{
    QList<FileFormat> formats;
    for (const FormatRow &row : formatTable)
        formats << row.format;
    return formats;
}

std::optional<FileFormat> fileFormatFrom(const QString &container, int bits)
{
    for (const FormatRow &row : formatTable) {
        // A row with 0 bits takes any depth: "ogg" with 24 gives OggVorbis, while "flac" with 32
        // gives nullopt.
        if (container == QLatin1String(row.container) && (row.bits == bits || row.bits == 0))
            return row.format;
    }
    return std::nullopt;
}

QString settingNameOf(FileFormat format)
{
    return QString::fromLatin1(rowOf(format).settingName);
}

std::optional<FileFormat> fileFormatFromSettingName(const QString &name)
{
    for (const FormatRow &row : formatTable) {
        if (name == QLatin1String(row.settingName))
            return row.format;
    }
    return std::nullopt;
}
