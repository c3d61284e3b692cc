#include "cli/CollectionReport.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

// Decibels to a hundredth, or null when there is no number.
QJsonValue decibels(bool measured, double value)
{
    if (!measured || !std::isfinite(value))
        return QJsonValue::Null;
    return std::round(value * 100.0) / 100.0;
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding is lazy: it happens as the text is made.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// A name as it stands when it is UTF-8; else with a backslash doubled and
// every byte that is not part of a UTF-8 character as \xHH, so that the
// file's very bytes can be had back from the report.
QString pathText(const QByteArray &path, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(path);
    QString text;
    qsizetype i = 0;
    while (i < path.size()) {
        const auto byte = uchar(path[i]);
        // The length of the UTF-8 character this byte would begin.
        const int length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                                                : (byte & 0xF8) == 0xF0 ? 4 : 0;
        if (length > 0 && i + length <= path.size() && isUtf8(path.mid(i, length))) {
            if (byte == '\\')
                text += QStringLiteral("\\\\");
            else
                text += QString::fromUtf8(path.mid(i, length));
            i += length;
        } else {
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            i += 1;
        }
    }
    return text;
}

// A JSON object with its members in the order they were added (QJsonObject
// sorts them): input first, as a reader of the file looks for it.
class OrderedObject
{
public:
    void insert(const QString &key, const QJsonValue &value)
    {
        // A value alone is not a JSON document: written inside an array,
        // then the brackets taken off.
        const QByteArray member = QJsonDocument(QJsonArray{key, value}).toJson(QJsonDocument::Compact);
        const QByteArray inner = member.mid(1, member.size() - 2);
        const qsizetype comma = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).size() - 2;
        text_ += (text_.isEmpty() ? "{" : ",") + inner.left(comma) + ':' + inner.mid(comma + 1);
    }
    QByteArray text() const { return text_ + '}'; }

private:
    QByteArray text_;
};

// pathText() read back: the file system's bytes of a name in the report.
QByteArray pathBytes(const QString &text, bool escaped)
{
    if (!escaped)
        return text.toUtf8();
    QByteArray bytes;
    QString plain;          // characters as they stand, since the last escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool backslash = text[i] == QLatin1Char('\\') && i + 1 < text.size();
        if (backslash && text[i + 1] == QLatin1Char('\\')) {
            bytes += plain.toUtf8() + '\\';
            plain.clear();
            i += 1;
        } else if (backslash && text[i + 1] == QLatin1Char('x') && i + 3 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 2, 2).toInt(&ok, 16);
            if (!ok)
                return {};
            bytes += plain.toUtf8() + char(byte);
            plain.clear();
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return bytes + plain.toUtf8();
}

// What the sound of the main file measures, as written.
void insertMeasures(OrderedObject &line, const SoundMeasures &measures)
{
    line.insert(QStringLiteral("peak_dbfs"), decibels(measures.measured, measures.peakDb));
    line.insert(QStringLiteral("loudness_lufs"), decibels(measures.measured, measures.loudness));
    // Past full scale: clipped in an integer file, kept as they are in one of
    // floats.
    const auto samplesPast = [&measures](bool kept) {
        if (!measures.measured)
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(qint64(measures.keepsOverFullScale == kept ? measures.clippedSamples : 0));
    };
    line.insert(QStringLiteral("clipped_samples"), samplesPast(false));
    line.insert(QStringLiteral("over_full_scale_samples"), samplesPast(true));
    line.insert(QStringLiteral("notes_beyond_polyphony"),
                measures.measured ? QJsonValue(qint64(measures.notesBeyondPolyphony)) : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("gain_db"), decibels(measures.measured, measures.gainDb));
    // Only for a take the limiter brought to its loudness target.
    if (measures.limitedDb > 0)
        line.insert(QStringLiteral("limited_db"), decibels(true, measures.limitedDb));
}

QJsonArray missingPresetsOf(const TakeResult &result)
{
    QJsonArray missing;
    for (const MissingPreset &preset : result.missingPresets) {
        QJsonValue played = QJsonValue::Null;
        if (preset.playedInstead)
            played = QJsonObject{{QStringLiteral("bank"), preset.playedInstead->bank},
                                 {QStringLiteral("program"), preset.playedInstead->program},
                                 {QStringLiteral("name"), QString::fromUtf8(preset.playedInstead->name)}};
        missing.append(QJsonObject{{QStringLiteral("bank"), preset.bank},
                                   {QStringLiteral("program"), preset.program},
                                   {QStringLiteral("played_instead"), played}});
    }
    return missing;
}

// The parts as the user changed them, channels from 1 as the stems name
// them; only what was given.
QJsonObject partsOf(const PieceParts &parts)
{
    QJsonObject changed;
    for (const auto &[key, set] : {std::pair{"muted", parts.muted}, std::pair{"solo", parts.solo}}) {
        QJsonArray channels;
        for (int channel = 0; channel < PieceParts::channels; ++channel)
            if (set & (1u << channel))
                channels.append(channel + 1);
        if (!channels.isEmpty())
            changed.insert(QLatin1String(key), channels);
    }
    QJsonObject gains;
    QJsonObject programs;
    for (int channel = 0; channel < PieceParts::channels; ++channel) {
        const QString name = QString::number(channel + 1);
        if (const double gain = parts.gainDb[size_t(channel)]; gain != 0)
            gains.insert(name, gain);
        if (const int program = parts.program[size_t(channel)]; program >= 0)
            programs.insert(name, program);
    }
    if (!gains.isEmpty())
        changed.insert(QStringLiteral("gain_db"), gains);
    if (!programs.isEmpty())
        changed.insert(QStringLiteral("program"), programs);
    if (parts.drumKit >= 0)
        changed.insert(QStringLiteral("drum_kit"), parts.drumKit);
    if (parts.transpose != 0)
        changed.insert(QStringLiteral("transpose"), parts.transpose);
    return changed;
}

} // namespace

QSet<QByteArray> unfinishedOutputs(const QByteArray &reportPath)
{
    QFile file(QFile::decodeName(reportPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QByteArray, bool> finished;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        const QString status = line.value(QStringLiteral("status")).toString();
        if (status.isEmpty())
            continue;
        const bool escaped = line.value(QStringLiteral("escaped_names")).toBool();
        const bool done = status == QLatin1String("made") || status == QLatin1String("skipped");
        for (const QJsonValue &output : line.value(QStringLiteral("outputs")).toArray())
            finished.insert(pathBytes(output.toString(), escaped), done);
    }
    QSet<QByteArray> unfinished;
    for (auto it = finished.cbegin(); it != finished.cend(); ++it)
        if (!it.value() && !it.key().isEmpty())
            unfinished.insert(it.key());
    return unfinished;
}

QByteArray reportLine(const ReportEntry &entry)
{
    const TakeResult &result = entry.result;
    bool escaped = !isUtf8(entry.input);
    for (const QByteArray &output : entry.outputs)
        escaped = escaped || !isUtf8(output);
    OrderedObject line;
    line.insert(QStringLiteral("input"), pathText(entry.input, escaped));
    QJsonArray outputs;
    for (const QByteArray &output : entry.outputs)
        outputs.append(pathText(output, escaped));
    line.insert(QStringLiteral("outputs"), outputs);
    line.insert(QStringLiteral("status"), outcomeKey(result.outcome));
    line.insert(QStringLiteral("error"), result.message.isEmpty() ? QJsonValue(QJsonValue::Null) : result.message);
    const SoundMeasures &measures = result.measures;
    if (result.music) {
        line.insert(QStringLiteral("seconds"), std::round(result.music->seconds * 1000.0) / 1000.0);
        line.insert(QStringLiteral("file_seconds"), measures.measured
                                                        ? QJsonValue(std::round(measures.fileSeconds * 1000.0) / 1000.0)
                                                        : QJsonValue(QJsonValue::Null));
        line.insert(QStringLiteral("notes"), qint64(result.music->notes));
        QJsonArray channels;
        for (int channel : result.music->channels)
            channels.append(channel);
        line.insert(QStringLiteral("channels"), channels);
        // Only for a part or another tempo: a whole piece's line is as it was.
        if (const auto &part = result.music->part) {
            line.insert(QStringLiteral("from"), std::round(part->fromSeconds * 1000.0) / 1000.0);
            line.insert(QStringLiteral("to"), std::round(part->toSeconds * 1000.0) / 1000.0);
            line.insert(QStringLiteral("tempo"), part->tempoPercent);
        }
    } else {
        for (const char *key : {"seconds", "file_seconds", "notes", "channels"})
            line.insert(QString::fromLatin1(key), QJsonValue::Null);
    }
    insertMeasures(line, measures);
    line.insert(QStringLiteral("missing_presets"), missingPresetsOf(result));
    QJsonArray warnings;
    for (const TakeWarning &warning : result.warnings)
        warnings.append(QJsonObject{{QStringLiteral("kind"), warningKey(warning.kind)},
                                    {QStringLiteral("message"), warning.message}});
    line.insert(QStringLiteral("warnings"), warnings);
    if (entry.parts.changesAnything())
        line.insert(QStringLiteral("parts"), partsOf(entry.parts));
    if (escaped)
        line.insert(QStringLiteral("escaped_names"), true);
    return line.text() + '\n';
}

ReportFile::ReportFile(const QByteArray &path)
    : path_(path), file_(::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666))
{
    if (file_.fd < 0)
        throw UserError(QCoreApplication::translate("CollectionReport", "レポート %1 を開けません (%2)").arg(displayPath(path), systemReason(errno)));
}

QString ReportFile::appendLine(const QByteArray &line) const
{
    ssize_t written;
    do
        written = ::write(file_.fd, line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    if (written == line.size())
        return {};
    const QString why = written < 0 ? systemReason(errno) : systemReason(ENOSPC);
    return QCoreApplication::translate("CollectionReport", "レポート %1 に書けません (%2)").arg(displayPath(path_), why);
}

} // namespace sorvane
