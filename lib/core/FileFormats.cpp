/*
 * Answers questions about file formats by searching one constant table from the top. Lookups by
 * enum go through rowOf, which always yields a row; lookups by text give an empty optional when
 * nothing matches. Several rows can share an extension and the first match wins, so the order of
 * the rows is part of the behaviour: it sets the bit depth an extension stands for and the order
 * in which the lists come out.
 */
#include "core/FileFormats.h"

#include <QCoreApplication>

#include <sndfile.h>

namespace sorvane {

namespace {

// The one table of the formats: every name of a format, and how it is
// written, comes from here.
const FileFormatRow formatTable[] = {
    {FileFormat::Wav16, "wav", 16, "wav16", QT_TRANSLATE_NOOP("FileFormats", "WAV 16 ビット"), "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16, SampleFormat::Int16, true, false, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::Wav24, "wav", 24, "wav24", QT_TRANSLATE_NOOP("FileFormats", "WAV 24 ビット"), "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_24, SampleFormat::Int24, true, false, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::WavFloat32, "wav", 32, "wav32f", QT_TRANSLATE_NOOP("FileFormats", "WAV 32 ビット浮動小数点"), "wavファイル|*.wav",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleFormat::Float32, true, false, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::Flac16, "flac", 16, "flac16", QT_TRANSLATE_NOOP("FileFormats", "FLAC 16 ビット"), "flacファイル|*.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SampleFormat::Int16, false, false, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::Flac24, "flac", 24, "flac24", QT_TRANSLATE_NOOP("FileFormats", "FLAC 24 ビット"), "flacファイル|*.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SampleFormat::Int24, false, false, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::OggVorbis, "ogg", 0, "ogg", "Ogg Vorbis", "oggファイル|*.ogg",
     SF_FORMAT_OGG | SF_FORMAT_VORBIS, SampleFormat::Float32, false, true, 0, false, SF_STR_COPYRIGHT, true},
    {FileFormat::Opus, "opus", 0, "opus", "Opus (48000 Hz)", "opusファイル|*.opus",
     SF_FORMAT_OGG | SF_FORMAT_OPUS, SampleFormat::Float32, false, true, 48000, false, SF_STR_COPYRIGHT, false},
    {FileFormat::Mp3, "mp3", 0, "mp3", "MP3", "mp3ファイル|*.mp3",
     SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SampleFormat::Float32, false, true, 0, true, SF_STR_COMMENT, false},
};

} // namespace

// A value without a row gets the first one, WAV 16 bit. The reference points into the static
// table, so callers may keep it.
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
    // The table holds only the source text, marked for translation; it is looked up at each call,
    // so the current translator applies. The context must stay the one used in the table's marks.
    return QCoreApplication::translate("FileFormats", rowOf(format).displayName);
}

QList<FileFormat> allFileFormats()
{
    QList<FileFormat> formats;
    for (const FileFormatRow &row : formatTable)
        formats << row.format;
    return formats;
}

QList<QByteArray> allFileExtensions()
{
    QList<QByteArray> extensions;
    for (const FileFormatRow &row : formatTable) {
        // Three rows say "wav" and two say "flac", so the eight rows give five extensions.
        if (!extensions.contains(row.extension))
            extensions << row.extension;
    }
    return extensions;
}

std::optional<FileFormat> fileFormatOfExtension(const QByteArray &extension)
{
    const QByteArray lower = extension.toLower();
    for (const FileFormatRow &row : formatTable) {
        if (lower == row.extension)
            return row.format;
    }
    return std::nullopt;
}

int rateFor(FileFormat format, int chosenRate)
{
    const int only = rowOf(format).onlyRate;
    // For Opus a chosen 44100 becomes 48000; for WAV, whose onlyRate is 0, it stays 44100.
    return only > 0 ? only : chosenRate;
}

std::optional<FileFormat> fileFormatFrom(const QString &container, int bits)
{
    for (const FileFormatRow &row : formatTable) {
        // A row with 0 bits matches any depth: "ogg" with 24 gives OggVorbis, "wav" with 24 passes
        // over the first row and gives Wav24, and "flac" with 32 gives nothing. The container is
        // compared with its case.
        if (container == QLatin1String(row.extension) && (row.bits == bits || row.bits == 0))
            return row.format;
    }
    return std::nullopt;
}

QString settingNameOf(FileFormat format)
{
    return QString::fromLatin1(rowOf(format).settingName);
}

// Undoes settingNameOf: no two rows share a setting name, so each format comes back as itself.
std::optional<FileFormat> fileFormatFromSettingName(const QString &name)
{
    for (const FileFormatRow &row : formatTable) {
        if (name == QLatin1String(row.settingName))
            return row.format;
    }
    return std::nullopt;
}

} // namespace sorvane
