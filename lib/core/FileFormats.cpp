#include "core/FileFormats.h"

#include <sndfile.h>

namespace {

// The one table of the formats: every name of a format, and how it is
// written, comes from here.
const FileFormatRow formatTable[] = {
    {FileFormat::Wav16, "wav", 16, "wav16", "WAV 16 ビット", "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16, SampleFormat::Int16, true},
    {FileFormat::Wav24, "wav", 24, "wav24", "WAV 24 ビット", "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_24, SampleFormat::Int24, true},
    {FileFormat::WavFloat32, "wav", 32, "wav32f", "WAV 32 ビット浮動小数点", "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleFormat::Float32, true},
    {FileFormat::Flac16, "flac", 16, "flac16", "FLAC 16 ビット", "flacファイル|*.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SampleFormat::Int16, false},
    {FileFormat::Flac24, "flac", 24, "flac24", "FLAC 24 ビット", "flacファイル|*.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SampleFormat::Int24, false},
    {FileFormat::OggVorbis, "ogg", 0, "ogg", "Ogg Vorbis", "oggファイル|*.ogg",
     SF_FORMAT_OGG | SF_FORMAT_VORBIS, SampleFormat::Float32, false},
};

} // namespace

const FileFormatRow &rowOf(FileFormat format)
{
    for (const FileFormatRow &row : formatTable) {
        if (row.format == format)
            return row;
    }
    return formatTable[0];
}

QString extensionOf(FileFormat format)
{
    return QString::fromLatin1(rowOf(format).extension);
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
    for (const FileFormatRow &row : formatTable)
        formats << row.format;
    return formats;
}

std::optional<FileFormat> fileFormatFrom(const QString &container, int bits)
{
    for (const FileFormatRow &row : formatTable) {
        if (container == QLatin1String(row.extension) && (row.bits == bits || row.bits == 0))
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
    for (const FileFormatRow &row : formatTable) {
        if (name == QLatin1String(row.settingName))
            return row.format;
    }
    return std::nullopt;
}
