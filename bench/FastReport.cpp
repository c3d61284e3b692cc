/*
 * Turns the measured rows into the markdown report it returns and a CSV file of the same rows. One
 * pass over the results builds both tables and gathers the soundfonts and failures; the targets
 * table then has one column per soundfont, in that gathered order. Each target is worked out from
 * the raw rows, either by comparing two successful ones or by adding counts over the Sorvane rows.
 * A ratio that lacks a successful row is written as not measured instead of being judged.
 */
#include "FastRuns.h"

#include "BenchRuns.h"

#include <QFile>
#include <functional>

namespace sorvane {

namespace {

// First successful row for this soundfont, case and tool, else null. A failed row counts as
// absent, so its time never enters a target. The pointer leads into results, which must not be
// resized while it is in use.
const FastResult *find(const std::vector<FastResult> &results, const QString &soundFont, const QString &caseKey,
                       FastTool tool)
{
    for (const FastResult &r : results)
        if (r.soundFontKey == soundFont && r.caseKey == caseKey && r.tool == tool && r.ok)
            return &r;
    return nullptr;
}

// How many times faster a is than b at the same job; NaN when either failed.
double ratio(const FastResult *a, const FastResult *b)
{
    // Wall times are compared without regard to music length, so both rows must be of the same
    // case. With a at 10 s and b at 17 s this gives 1.7.
    return a && b ? b->wallSeconds / a->wallSeconds : NAN;
}

QString verdict(bool met, const QString &figure)
{
    return (met ? QStringLiteral("met: ") : QStringLiteral("**missed**: ")) + figure;
}

} // namespace

QString writeFastReport(const QString &out, const std::vector<FastResult> &results)
{
    QString md;
    // The order of these names has to match the numbered places in the row format of the loop
    // below.
    QString csv = QStringLiteral("soundfont,case,tool,ok,music_s,wall_s,music_s_per_s,at_once,peak_rss_mib,"
                                 "peak_rss_per_take_mib,checked,identical,visible_early,error\n");
    md += QStringLiteral("## Fast conversion against fluidsynth -F\n\n");
    md += QStringLiteral("| soundfont | case | tool | at once | music s | wall s | music s per s | peak RSS MiB (per take) "
                         "| identical to the real-time take | visible before complete |\n");
    md += QStringLiteral("|---|---|---|---|---|---|---|---|---|---|\n");
    QStringList soundFonts, failures;
    for (const FastResult &r : results) {
        if (!soundFonts.contains(r.soundFontKey))
            soundFonts << r.soundFontKey;
        const bool sorvane = r.tool == FastTool::Sorvane;
        const double perTake = r.peakRssMiB / r.atOnce;
        // No peak is recorded for fluidsynth two at a time, whose NaN shows as a dash. A peak of
        // 300 MiB with two at once shows 300 and, in brackets, 150 per take.
        const QString memory = std::isnan(r.peakRssMiB) ? QStringLiteral("–")
                               : r.atOnce > 1 ? QStringLiteral("%1 (%2)").arg(fmt(r.peakRssMiB, 1), fmt(perTake, 1))
                                              : fmt(r.peakRssMiB, 1);
        // Each arg() call fills the lowest places still open, so the calls must follow the column
        // order. A failed Sorvane row keeps its wall time, since a run can end normally and still
        // fail on its files.
        md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |\n")
                  .arg(r.soundFontLabel, r.caseLabel, QString::fromUtf8(fastToolName(r.tool)))
                  .arg(r.atOnce)
                  .arg(fmt(r.musicSeconds, 1), r.ok || sorvane ? fmt(r.wallSeconds, 2) : QStringLiteral("failed"),
                       r.ok ? fmt(r.speed(), 1) : QStringLiteral("–"), memory,
                       sorvane ? QStringLiteral("%1/%2").arg(r.identical).arg(r.checked) : QStringLiteral("–"),
                       sorvane ? (r.visibleEarly < 0 ? QStringLiteral("unknown") : QString::number(r.visibleEarly))
                               : QStringLiteral("–"));
        // Tool names hold commas that would shift the columns, hence the semicolons. The free text
        // comes last in quotes, with its own double quotes made single so that they can't end the
        // field early.
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,\"%14\"\n")
                   .arg(r.soundFontKey, r.caseKey, QString::fromUtf8(fastToolName(r.tool)).replace(QLatin1Char(','), QLatin1Char(';')),
                        r.ok ? QStringLiteral("1") : QStringLiteral("0"), fmt(r.musicSeconds, 3), fmt(r.wallSeconds, 3),
                        fmt(r.speed(), 3))
                   .arg(r.atOnce)
                   .arg(fmt(r.peakRssMiB, 2), fmt(perTake, 2))
                   .arg(r.checked)
                   .arg(r.identical)
                   .arg(r.visibleEarly)
                   .arg(QString(r.error + QLatin1Char(' ') + r.differences.join(QStringLiteral("; "))).trimmed().replace(QLatin1Char('"'), QLatin1Char('\'')));
        if (!r.error.isEmpty())
            failures << QStringLiteral("- %1, %2, %3: %4").arg(r.soundFontLabel, r.caseLabel,
                                                                 QString::fromUtf8(fastToolName(r.tool)), r.error);
        for (const QString &d : r.differences)
            failures << QStringLiteral("  - %1").arg(d);
    }

    md += QStringLiteral("\n| target |");
    QString rule = QStringLiteral("|---|");
    for (const QString &key : soundFonts) {
        for (const FastResult &r : results)
            if (r.soundFontKey == key) {
                md += QStringLiteral(" %1 |").arg(r.soundFontLabel);
                break;
            }
        rule += QStringLiteral("---|");
    }
    md += QLatin1Char('\n') + rule + QLatin1Char('\n');
    auto line = [&](const QString &target, const std::function<QString(const QString &)> &figure) {
        md += QStringLiteral("| %1 |").arg(target);
        for (const QString &key : soundFonts)
            md += QStringLiteral(" %1 |").arg(figure(key));
        md += QLatin1Char('\n');
    };
    // Judges the unrounded ratio but prints two decimals, so 1.698 against 1.7 shows as 1.70 and
    // is missed. With strictly set, a ratio of exactly 1.0 misses a target of 1.0.
    auto ratioLine = [&](const QString &target, const QString &caseKey, FastTool against, double least, bool strictly) {
        line(target, [&](const QString &key) {
            const double x = ratio(find(results, key, caseKey, FastTool::Sorvane), find(results, key, caseKey, against));
            // Comparisons with NaN are false, so without this test a failed run would read as a
            // missed target.
            if (std::isnan(x))
                return QStringLiteral("not measured");
            return verdict(strictly ? x > least : x >= least, QStringLiteral("%1 ×").arg(fmt(x, 2)));
        });
    };
    ratioLine(QStringLiteral("single file ≥ 1.0 × fluidsynth"), QStringLiteral("single"), FastTool::FluidsynthOneByOne, 1.0, false);
    ratioLine(QStringLiteral("batch ≥ 1.7 × fluidsynth one after another"), QStringLiteral("batch"), FastTool::FluidsynthOneByOne, 1.7, false);
    ratioLine(QStringLiteral("batch faster than fluidsynth two at a time"), QStringLiteral("batch"), FastTool::FluidsynthTwoAtATime, 1.0, true);
    line(QStringLiteral("every fast file identical to the real-time take"), [&](const QString &key) {
        // Adds up failed rows too, unlike find(), so a file that differs can't drop out of the
        // count. With nothing checked, 0 equals 0, and the test for checked > 0 turns that into a
        // miss.
        int checked = 0, identical = 0;
        for (const FastResult &r : results)
            if (r.soundFontKey == key && r.tool == FastTool::Sorvane) {
                checked += r.checked;
                identical += r.identical;
            }
        return verdict(checked > 0 && checked == identical, QStringLiteral("%1 of %2").arg(identical).arg(checked));
    });
    line(QStringLiteral("memory per concurrent take ≤ 1.10 × one take's"), [&](const QString &key) {
        const FastResult *one = find(results, key, QStringLiteral("single"), FastTool::Sorvane);
        const FastResult *batch = find(results, key, QStringLiteral("batch"), FastTool::Sorvane);
        if (!one || !batch)
            return QStringLiteral("not measured");
        // The batch is brought down to one take first: 300 MiB for two at once against 140 for the
        // single file is 150 / 140, about 1.07, which meets the target.
        const double x = batch->peakRssMiB / batch->atOnce / one->peakRssMiB;
        return verdict(x <= 1.10, QStringLiteral("%1 × (%2 of %3 MiB)")
                                      .arg(fmt(x, 2), fmt(batch->peakRssMiB / batch->atOnce, 1), fmt(one->peakRssMiB, 1)));
    });
    line(QStringLiteral("no file visible at its name before it is complete"), [&](const QString &key) {
        int early = 0;
        bool known = false;
        for (const FastResult &r : results)
            if (r.soundFontKey == key && r.tool == FastTool::Sorvane) {
                known = r.visibleEarly >= 0;
                // Unknown is -1 and must not cancel a file counted in another row.
                early += std::max(0, r.visibleEarly);
            }
        return known ? verdict(early == 0, QStringLiteral("%1 files").arg(early)) : QStringLiteral("not known");
    });
    if (!failures.isEmpty())
        md += QStringLiteral("\nFast rows that failed or differ:\n\n") + failures.join(QLatin1Char('\n')) + QLatin1Char('\n');

    QFile f(out + QStringLiteral("/results-fast.csv"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(csv.toUtf8());
    return md;
}

} // namespace sorvane
