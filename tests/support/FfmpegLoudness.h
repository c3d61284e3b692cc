#pragma once

// A file's integrated loudness and true peak as ffmpeg's ebur128 filter
// measures them (its own BS.1770 implementation, oversampling through
// libswresample): a meter independent of the program's.

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>

namespace sorvane {

struct FfmpegLoudness
{
    bool measured = false;
    double loudness = std::numeric_limits<double>::quiet_NaN();    // LUFS
    double truePeakDb = std::numeric_limits<double>::quiet_NaN();  // dBTP
    QString output;         // what ffmpeg said, for a failing test's message
};

// Runs ffmpeg -nostats -i path -af ebur128=peak=true -f null - and reads
// the summary it ends with.
inline FfmpegLoudness ffmpegLoudness(const QString &path)
{
    FfmpegLoudness result;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostats"), QStringLiteral("-hide_banner"),
                                           QStringLiteral("-i"), path, QStringLiteral("-af"),
                                           QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                           QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        result.output = QString::fromLocal8Bit(ffmpeg.readAll()) + ffmpeg.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(ffmpeg.readAll());
    const int summary = result.output.lastIndexOf(QStringLiteral("Summary:"));
    if (summary < 0)
        return result;
    const QString tail = result.output.mid(summary);
    const QRegularExpressionMatch integrated
        = QRegularExpression(QStringLiteral(R"(I:\s+(-?[0-9.]+|-inf) LUFS)")).match(tail);
    const QRegularExpressionMatch peak
        = QRegularExpression(QStringLiteral(R"(True peak:\s+Peak:\s+(-?[0-9.]+|-inf) dBFS)")).match(tail);
    if (!integrated.hasMatch() || !peak.hasMatch())
        return result;
    const auto number = [](const QString &text) {
        return text == QLatin1String("-inf") ? -std::numeric_limits<double>::infinity() : text.toDouble();
    };
    result.loudness = number(integrated.captured(1));
    result.truePeakDb = number(peak.captured(1));
    result.measured = true;
    return result;
}

} // namespace sorvane
