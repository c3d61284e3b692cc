#include "cli/CollectionReport.h"

#include "core/UserError.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString statusName(EntryStatus status)
{
    switch (status) {
    case EntryStatus::Made:
        return QStringLiteral("made");
    case EntryStatus::Skipped:
        return QStringLiteral("skipped");
    case EntryStatus::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

// Decibels to a hundredth, or null when there is no number.
QJsonValue decibels(bool measured, double value)
{
    if (!measured || !std::isfinite(value))
        return QJsonValue::Null;
    return std::round(value * 100.0) / 100.0;
}

QString pathText(const QByteArray &path)
{
    return QFile::decodeName(path);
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

} // namespace

QByteArray reportLine(const ReportEntry &entry)
{
    OrderedObject line;
    line.insert(QStringLiteral("input"), pathText(entry.input));
    QJsonArray outputs;
    for (const QByteArray &output : entry.outputs)
        outputs.append(pathText(output));
    line.insert(QStringLiteral("outputs"), outputs);
    line.insert(QStringLiteral("status"), statusName(entry.status));
    line.insert(QStringLiteral("error"), entry.error.isEmpty() ? QJsonValue(QJsonValue::Null) : entry.error);
    if (entry.music) {
        line.insert(QStringLiteral("seconds"), std::round(entry.music->seconds * 1000.0) / 1000.0);
        line.insert(QStringLiteral("notes"), qint64(entry.music->notes));
        QJsonArray channels;
        for (int channel : entry.music->channels)
            channels.append(channel);
        line.insert(QStringLiteral("channels"), channels);
    } else {
        line.insert(QStringLiteral("seconds"), QJsonValue::Null);
        line.insert(QStringLiteral("notes"), QJsonValue::Null);
        line.insert(QStringLiteral("channels"), QJsonValue::Null);
    }
    const SoundMeasures &measures = entry.measures;
    line.insert(QStringLiteral("peak_dbfs"), decibels(measures.measured, measures.peakDb));
    line.insert(QStringLiteral("loudness_lufs"), decibels(measures.measured, measures.loudness));
    line.insert(QStringLiteral("clipped_samples"),
                measures.measured ? QJsonValue(qint64(measures.clippedSamples)) : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("notes_beyond_polyphony"),
                measures.measured ? QJsonValue(qint64(measures.notesBeyondPolyphony)) : QJsonValue(QJsonValue::Null));
    line.insert(QStringLiteral("missing_presets"), QJsonArray::fromStringList(entry.missingPresets));
    QJsonArray warnings;
    for (const TakeWarning &warning : entry.warnings)
        warnings.append(QJsonObject{{QStringLiteral("kind"), warningKey(warning.kind)},
                                    {QStringLiteral("message"), warning.message}});
    line.insert(QStringLiteral("warnings"), warnings);
    return line.text() + '\n';
}

ReportFile::ReportFile(const QByteArray &path)
    : path_(path), file_(::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666))
{
    if (file_.fd < 0)
        throw UserError(QCoreApplication::translate("CollectionReport", "レポート %1 を開けません (%2)").arg(displayPath(path), systemReason(errno)));
}

QString ReportFile::append(const ReportEntry &entry)
{
    const QByteArray line = reportLine(entry);
    ssize_t written;
    do
        written = ::write(file_.fd, line.constData(), size_t(line.size()));
    while (written < 0 && errno == EINTR);
    if (written == line.size())
        return {};
    const QString why = written < 0 ? systemReason(errno) : systemReason(ENOSPC);
    return QCoreApplication::translate("CollectionReport", "レポート %1 に書けません (%2)").arg(displayPath(path_), why);
}
