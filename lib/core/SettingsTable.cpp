/*
 * Joins the rows of each section into one table, finds a row by its option or key, and converts
 * values between QVariant and text. Each conversion switches on the row's kind, so a new kind
 * needs a case in both shownValue() and valueOf(). Text goes through valueOf(), which checks it,
 * before the row's set may store it; get and shownValue() lead the other way. The table is built
 * on first use and then shared unchanged.
 */
#include "core/SettingsTable.h"

#include "core/MusicTime.h"
#include "core/SettingRowParts.h"

#include <QCoreApplication>
#include <QMap>

namespace sorvane {

namespace settingRowParts {

// Ten significant digits hide the noise of binary fractions, so 0.1 + 0.2 shows as 0.3, and 'g'
// drops trailing zeros.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace settingRowParts

using namespace settingRowParts;

namespace {

std::vector<SettingRow> allRows()
{
    std::vector<SettingRow> rows = soundRows();
    for (auto part : {fileRows(), endingRows(), partRows(), spanRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// Channels that pass this limit later index arrays of PieceParts::channels, so it must not be
// larger than that.
constexpr int midiChannels = 16;

// "1,2,10": channels 1 to 16, each once or more.
std::optional<QVariant> channelsOf(const QString &written)
{
    int set = 0;
    // An empty text is the empty set, so what shownValue() writes for no channels can be read
    // back. An empty item between commas is still refused.
    if (written.trimmed().isEmpty())
        return QVariant(set);
    for (const QString &each : written.split(QLatin1Char(','))) {
        bool ok = false;
        const int channel = each.trimmed().toInt(&ok);
        if (!ok || channel < 1 || channel > midiChannels)
            return std::nullopt;
        // "1,2,10" gives 1 + 2 + 512 = 515; a channel named twice sets the same bit again.
        set |= 1 << (channel - 1);
    }
    return QVariant(set);
}

// "1=-6,10=3": a channel 1 to 16 and a number of the row's range, a later
// value of a channel in place of an earlier one.
std::optional<QVariant> channelValuesOf(const SettingRow &row, const QString &written)
{
    QMap<int, double> values;
    if (written.trimmed().isEmpty())
        return QVariant::fromValue(values);
    for (const QString &each : written.split(QLatin1Char(','))) {
        const QStringList pair = each.split(QLatin1Char('='));
        bool channelOk = false;
        bool valueOk = false;
        // Anything but one "=" leaves both flags false, so "5" and "1=2=3" are refused below.
        const int channel = pair.size() == 2 ? pair[0].trimmed().toInt(&channelOk) : 0;
        const double value = pair.size() == 2 ? pair[1].trimmed().toDouble(&valueOk) : 0;
        // Where the row has no decimals, 2.5 differs from its whole part 2 and is refused, while
        // 40.0 passes as 40.
        const bool whole = row.decimals > 0 || value == double(qint64(value));
        // Written so that a value that is not a number (nan) is refused too.
        const bool inRange = value >= row.minimum && value <= row.maximum;
        if (!channelOk || !valueOk || channel < 1 || channel > midiChannels || !whole || !inRange)
            return std::nullopt;
        // Keys count from 0, as the arrays do; shownValue() adds the 1 back.
        values.insert(channel - 1, value);
    }
    return QVariant::fromValue(values);
}

} // namespace

QString SettingRow::shownValue(const QVariant &value) const
{
    switch (kind) {
    case SettingKind::Switch: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case SettingKind::Whole: return QString::number(value.toInt());
    case SettingKind::Decimal:
    case SettingKind::Time: return number(value.toDouble());
    case SettingKind::Choice: return value.toString();
    // Leaves the switch for the path list at the end; the other kinds return from their case.
    case SettingKind::Files: break;
    case SettingKind::Channels: {
        QStringList channels;
        for (int channel = 0; channel < midiChannels; ++channel)
            if (value.toInt() & (1 << channel))
                channels << QString::number(channel + 1);
        return channels.join(QLatin1Char(','));
    }
    case SettingKind::ChannelValues: {
        QStringList pairs;
        const QMap<int, double> values = value.value<QMap<int, double>>();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            pairs << QString::number(it.key() + 1) + QLatin1Char('=') + number(it.value());
        return pairs.join(QLatin1Char(','));
    }
    }
    QStringList paths;
    for (const QByteArray &path : value.value<QList<QByteArray>>())
        paths << QString::fromLocal8Bit(path);
    return paths.join(QLatin1Char(' '));
}

std::optional<QVariant> SettingRow::valueOf(const QString &written) const
{
    bool ok = false;
    switch (kind) {
    case SettingKind::Switch:
        if (written == QLatin1String("true") || written == QLatin1String("false"))
            return QVariant(written == QLatin1String("true"));
        return std::nullopt;
    case SettingKind::Whole: {
        const int value = written.toInt(&ok);
        // ok must be tested as well as the range, since a failed toInt() gives 0, which many
        // ranges include.
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Decimal: {
        const double value = written.toDouble(&ok);
        // A nan fails both comparisons. The places are not checked against decimals.
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Time: {
        const std::optional<double> value = parseMusicTime(written);
        // The range is compared in seconds, so "1:30" is tested as 90.
        if (value && *value >= minimum && *value <= maximum)
            return QVariant(*value);
        return std::nullopt;
    }
    case SettingKind::Choice:
        // The word as the user types it: GS is gs.
        for (const SettingChoice &choice : choices)
            if (choice.word.compare(written, Qt::CaseInsensitive) == 0)
                return QVariant(choice.word);
        return std::nullopt;
    case SettingKind::Files:
        if (written.isEmpty())
            return std::nullopt;
        // The whole text is one path, spaces and commas included. It is held in the local 8-bit
        // encoding, which shownValue() decodes again.
        return QVariant::fromValue(QList<QByteArray>{written.toLocal8Bit()});
    case SettingKind::Channels: return channelsOf(written);
    case SettingKind::ChannelValues: return channelValuesOf(*this, written);
    }
    return std::nullopt;
}

QString SettingRow::valueText() const
{
    // A switch returns here even with an empty name, since it takes no value; otherwise it would
    // show its unused range as "0..0".
    if (!valueName.isEmpty() || kind == SettingKind::Switch)
        return valueName;
    if (kind == SettingKind::Choice)
        return rangeText();
    return number(minimum) + QStringLiteral("..") + number(maximum);
}

QString SettingRow::rangeText() const
{
    if (kind == SettingKind::Choice) {
        QStringList words;
        for (const SettingChoice &choice : choices)
            words << choice.word;
        return words.join(QLatin1Char('|'));
    }
    if (kind == SettingKind::Channels)
        return QCoreApplication::translate("Settings", "1 から 16 のチャンネル (1,2,10 のようにコンマで区切って)");
    if (kind == SettingKind::ChannelValues)
        return QCoreApplication::translate("Settings", "CH=値 (CH は 1 から 16 のチャンネル、値は %1 から %2; コンマで区切って複数)")
            .arg(number(minimum), number(maximum));
    // Switches and file lists have no range to tell.
    if (kind != SettingKind::Whole && kind != SettingKind::Decimal && kind != SettingKind::Time)
        return {};
    return QCoreApplication::translate("Settings", "%1 から %2").arg(number(minimum), number(maximum));
}

QString SettingRow::helpText() const
{
    if (!help)
        return {};
    // The marks are replaced after translation, so a translated text must keep %range and %default
    // as they are. Both replacements are worked out even when the text lacks the marks, so get
    // must work on default settings for each row with a help text.
    return QCoreApplication::translate("Settings", help)
        .replace(QLatin1String("%range"), rangeText())
        .replace(QLatin1String("%default"), shownValue(defaultValue()));
}

const std::vector<SettingRow> &settingRows()
{
    // Built once, at the first call, and never changed after, so the pointers the two lookups
    // return stay valid until the program ends.
    static const std::vector<SettingRow> rows = allRows();
    return rows;
}

const SettingRow *settingOfOption(const QString &option)
{
    // Rows without an option are skipped, so an empty text finds nothing. "reverb" finds the
    // amount's row, since the switch's row has no option.
    for (const SettingRow &row : settingRows())
        if (!row.option.isEmpty() && row.option == option)
            return &row;
    return nullptr;
}

const SettingRow *settingOfKey(const QString &key)
{
    // Rows made by commandLineFlag() have no key and cannot be found this way.
    for (const SettingRow &row : settingRows())
        if (!row.key.isEmpty() && row.key == key)
            return &row;
    return nullptr;
}

} // namespace sorvane
