#pragma once

#include "core/AudioFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvane {

// The kinds of file a take can be saved as, all written through libsndfile.
enum class FileFormat {
    Wav16,          // the default, the seed header's format
    Wav24,
    WavFloat32,
    Flac16,
    Flac24,
    OggVorbis,
    Opus,           // Ogg Opus, at 48000 Hz only
    Mp3,
};

// Everything about one kind of file, in one row of one table
// (FileFormats.cpp): how it is named, offered and remembered, and how it is
// written.
struct FileFormatRow
{
    FileFormat format;
    const char *extension;      // without its dot, also the command line's --format word
    int bits;                   // of a sample in the file; 0 where the format has none (Ogg Vorbis)
    const char *settingName;    // as remembered between runs
    const char *displayName;    // UTF-8, as the settings dialog names it
    const char *saveFilter;     // UTF-8, the save dialog's filter for it
    int sndfileFormat;          // libsndfile's SF_FORMAT_* code
    SampleFormat sampleFormat;  // what the samples become where the file is written
    bool isWav;                 // a RIFF WAVE file (RF64 past 4 GiB)
    bool lossy;                 // encoded at a chosen quality (see FileQuality.h)
    int onlyRate;               // the one rate the format is written at; 0 for any
    // Whether the format's tags hold only Latin-1 text: libsndfile writes an
    // MP3's ID3 text frames as Latin-1, whatever bytes it is given.
    bool latin1Tags;
    // libsndfile's SF_STR_* field the copyright notice goes in: MP3 files
    // (ID3, through LAME) have no copyright field in libsndfile 1.2.0, so
    // theirs is the comment.
    int copyrightField;
    // Whether a loop-ready file can say where its loop lies: a WAV file's
    // smpl chunk, a FLAC or Ogg Vorbis file's LOOPSTART and LOOPLENGTH
    // comments (LoopComments.h). Opus and MP3 files have no place for it.
    bool holdsLoop;
};

const FileFormatRow &rowOf(FileFormat format);

// The file's extension without its dot: "wav", "flac", "ogg", "opus", "mp3".
QString extensionOf(FileFormat format);
// The bits of a sample in the file (Ogg Vorbis has none: 0).
int bitsOf(FileFormat format);
// As the settings dialog names it: "WAV 16 ビット", "FLAC 24 ビット", "Ogg Vorbis"…
QString displayNameOf(FileFormat format);
// Every format, the default first.
QList<FileFormat> allFileFormats();
// Every format's extension, once each ("wav", "flac", …).
QList<QByteArray> allFileExtensions();
// The format a file of this extension (without its dot, any case) is
// written in by default: the first row with it. Empty for any other.
std::optional<FileFormat> fileFormatOfExtension(const QByteArray &extension);
// The rate a take in this format is made at: the format's only one where it
// has one (Opus: 48000), else the rate chosen.
int rateFor(FileFormat format, int chosenRate);

// The command line's words for a format: --format wav|flac|ogg|opus|mp3
// with --bits 16|24|32 (32 is floating point, WAV only; ignored for the
// lossy formats). Empty when the pair names no format.
std::optional<FileFormat> fileFormatFrom(const QString &container, int bits);
// How the format is remembered between runs ("wav16", "flac24", "ogg"…).
QString settingNameOf(FileFormat format);
std::optional<FileFormat> fileFormatFromSettingName(const QString &name);

} // namespace sorvane
