/*
 * Reads a written time into seconds and writes seconds as a name, both by steps of 60 between the
 * fields.
 */
#include "core/MusicTime.h"

#include <QStringList>
#include <cmath>

namespace sorvane {

std::optional<double> parseMusicTime(const QString &written)
{
    // An empty text splits into one empty field, which the loop refuses.
    const QStringList fields = written.trimmed().split(QLatin1Char(':'));
    if (fields.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString &field = fields[i];
        const bool last = i == fields.size() - 1;
        // Digits only (and the seconds' decimals): no sign, no exponent.
        bool ok = !field.isEmpty();
        for (QChar c : field)
            ok = ok && (c.isDigit() || (last && c == QLatin1Char('.')));
        const double value = ok ? field.toDouble(&ok) : 0;
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        // Minutes and seconds after the first field stay below 60.
        if (i > 0 && value >= 60)
            return std::nullopt;
        // "1:02:03" runs 1, then 1 * 60 + 2 = 62, then 62 * 60 + 3 = 3723.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

QString musicTimeName(double seconds)
{
    // Rounding comes before the split so that it carries: 59.996 is 6000 hundredths, named 1:00
    // and not 0:60.
    const int64_t hundredths = std::llround(std::max(seconds, 0.0) * 100);
    const int64_t whole = hundredths / 100;
    const int64_t hours = whole / 3600;
    const int64_t minutes = whole / 60 % 60;
    QString name = hours > 0 ? QStringLiteral("%1:%2:").arg(hours).arg(minutes, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1:").arg(minutes);
    name += QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    // A part of 50 is written .5, and a part of 5 keeps its zero as .05.
    if (const int64_t part = hundredths % 100; part != 0)
        name += part % 10 == 0 ? QStringLiteral(".%1").arg(part / 10) : QStringLiteral(".%1").arg(part, 2, 10, QLatin1Char('0'));
    return name;
}

} // namespace sorvane
