#include "core/SettingsTable.h"

#include "core/MusicTime.h"
#include "core/SettingRowParts.h"

#include <QCoreApplication>

namespace sorvane {

namespace settingRowParts {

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
    for (auto part : {fileRows(), endingRows(), spanRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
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
    case SettingKind::Files: break;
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
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Decimal: {
        const double value = written.toDouble(&ok);
        if (ok && value >= minimum && value <= maximum)
            return QVariant(value);
        return std::nullopt;
    }
    case SettingKind::Time: {
        const std::optional<double> value = parseMusicTime(written);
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
        return QVariant::fromValue(QList<QByteArray>{written.toLocal8Bit()});
    }
    return std::nullopt;
}

QString SettingRow::valueText() const
{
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
    if (kind != SettingKind::Whole && kind != SettingKind::Decimal && kind != SettingKind::Time)
        return {};
    return QCoreApplication::translate("Settings", "%1 から %2").arg(number(minimum), number(maximum));
}

QString SettingRow::helpText() const
{
    if (!help)
        return {};
    return QCoreApplication::translate("Settings", help)
        .replace(QLatin1String("%range"), rangeText())
        .replace(QLatin1String("%default"), shownValue(defaultValue()));
}

const std::vector<SettingRow> &settingRows()
{
    static const std::vector<SettingRow> rows = allRows();
    return rows;
}

const SettingRow *settingOfOption(const QString &option)
{
    for (const SettingRow &row : settingRows())
        if (!row.option.isEmpty() && row.option == option)
            return &row;
    return nullptr;
}

const SettingRow *settingOfKey(const QString &key)
{
    for (const SettingRow &row : settingRows())
        if (!row.key.isEmpty() && row.key == key)
            return &row;
    return nullptr;
}

} // namespace sorvane
