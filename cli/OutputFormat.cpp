#include "cli/OutputFormat.h"

#include "cli/ConversionPlan.h"
#include "core/FileQuality.h"

#include <QCoreApplication>

namespace sorvane {

namespace {

// The container a file's extension names, as --format words it ("wav",
// "flac", "ogg", "opus", "mp3", whatever the case); empty for any other
// extension or none. The extension is what follows the name's last dot, as
// the take reads it.
QString containerNamedBy(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    if (dot <= slash)
        return {};
    const QString extension = QString::fromLocal8Bit(path.mid(dot + 1)).toLower();
    return fileFormatOfExtension(extension.toUtf8()) ? extension : QString();
}

} // namespace

QString chooseOutputFormat(ConvertOptions &options, FormatRequest request)
{
    const bool namesAFile = !options.output.isEmpty() && !isFolderTarget(options.output);
    const QString named = namesAFile ? containerNamedBy(options.output) : QString();
    QString chosenBy = QStringLiteral("--format %1").arg(request.container);
    if (!named.isEmpty()) {
        if (request.containerGiven && named != request.container) {
            return QCoreApplication::translate("CommandLine", "--format %1 と -o %2 の拡張子が合いません: どちらかを変えてください")
                     .arg(request.container, QString::fromLocal8Bit(options.output));
        }
        request.container = named;
        chosenBy = QStringLiteral("-o %1").arg(QString::fromLocal8Bit(options.output));
    }
    const std::optional<FileFormat> format = fileFormatFrom(request.container, request.bits);
    if (!format) {
        return QCoreApplication::translate("CommandLine", "%1 に --bits %2 は使えません").arg(chosenBy).arg(request.bits);
    }
    options.sound.fileFormat = *format;
    const FileFormatRow &row = rowOf(*format);
    if (options.sound.ending.loop == LoopPlay::LoopFile && !row.holdsLoop) {
        return QCoreApplication::translate("CommandLine", "%1 に --loop-file は使えません: ループの位置を書けるのは WAV, FLAC, Ogg Vorbis のファイルだけです").arg(chosenBy);
    }
    if (options.sound.quality != fileQuality::formatDefault && !row.lossy) {
        return QCoreApplication::translate("CommandLine", "%1 に --quality は使えません: Ogg Vorbis, Opus, MP3 だけのものです").arg(chosenBy);
    }
    if (row.onlyRate > 0) {
        if (request.rateGiven && options.sound.sampleRate != row.onlyRate) {
            return QCoreApplication::translate("CommandLine", "%1 は %2 Hz でしか作れません: --rate %3 は使えません")
                     .arg(chosenBy)
                     .arg(row.onlyRate)
                     .arg(options.sound.sampleRate);
        }
        options.sound.sampleRate = row.onlyRate;
    }
    return {};
}

} // namespace sorvane
