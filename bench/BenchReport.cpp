/*
 * Reduces the runs of each row to one Summary and writes the results as a Markdown report, a CSV
 * table and three gnuplot files. writeReport first summarises each row into a map under a text key
 * of server, case, pipeline and load; the target table and the bar plot then look their figures up
 * there, so both depend on the same key strings. A figure without data is NaN from the medians and
 * maxima onwards and ends as a dash in the tables or as NaN in the plot data. The memory curves
 * and the list of failures are taken from the rows themselves, as the map holds neither samples
 * nor labels.
 */
#include "BenchReport.h"

#include "synth/MidiRenderer.h"

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <algorithm>
#include <map>

namespace sorvane {

namespace {

// Figures of a row over all its takes (runs × batch entries): medians, and
// the worst where a target is about the worst.
struct Summary
{
    // takes counts just the takes that could be compared, so it may be lower than the number
    // recorded. A run may add to failed and to takes at once, as one that broke off still has its
    // recording compared.
    int runs = 0, failed = 0, takes = 0;
    // NaN marks a figure as not measured, which 0 could not do: 0 dropouts or a residual of 0 is a
    // real and good result.
    double rms = NAN, maxDiff = NAN, identical = NAN;
    double dropouts = NAN, dropoutsMax = NAN, misaligned = NAN, misalignedMax = NAN, shiftMs = NAN, endShiftMs = NAN;
    double startMs = NAN, startMaxMs = NAN, refStartMs = NAN, startLostMs = NAN, offsetMs = NAN;
    // A count of takes, to be read against takes: 9 with takes at 10 means that one tail was cut.
    int tailKept = 0;
    double tailMissingMs = NAN, silenceAfter = NAN, silenceAfterMax = NAN;
    double cpu = NAN, rssMiB = NAN;
    double startCallMs = NAN, startCallMaxMs = NAN;
    double saveMs = NAN, saveMaxMs = NAN, finishedMs = NAN, finishedMaxMs = NAN;
    double gapMs = NAN, gapMaxMs = NAN, audibleGapMs = NAN, audibleGapMaxMs = NAN;
    // One take with an inexact offset turns this false for the whole row.
    bool exactOffsets = true;
    QStringList errors;
};

Summary summarise(const Row &row)
{
    // Works in two passes: the figures of all runs are first pooled into one vector per measure,
    // then each vector is reduced. Pooling gives each take the same weight, whichever run it came
    // from, where a median of medians would not.
    Summary s;
    std::vector<double> rms, maxDiff, identical, dropouts, misaligned, shift, endShift, start, refStart, lost, offset,
        missing, after, cpu, rss, startCall, save, finished, gaps, audible;
    auto append = [](std::vector<double> &to, const std::vector<double> &from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    // A failed run is counted and its error kept, but it is not skipped: whatever it did record
    // still goes into the figures below.
    for (const Run &run : row.runs) {
        ++s.runs;
        if (!run.ok) {
            ++s.failed;
            s.errors << run.error;
        }
        // A take with an error was not compared, so its other figures mean nothing and would
        // distort the medians.
        for (const TakeFigures &t : run.takes) {
            if (!t.error.isEmpty())
                continue;
            ++s.takes;
            rms.push_back(t.residualRms);
            maxDiff.push_back(t.residualMax);
            identical.push_back(t.identical);
            dropouts.push_back(t.dropouts);
            misaligned.push_back(t.misalignedSeconds);
            shift.push_back(t.maxShiftMs);
            endShift.push_back(t.endShiftMs);
            start.push_back(t.startMs);
            refStart.push_back(t.referenceStartMs);
            lost.push_back(t.startLostMs);
            // Frames to milliseconds at the sequence's default rate: an offset of a tenth of that
            // rate in frames gives 100 ms.
            offset.push_back(1000.0 * double(t.offsetFrames) / MidiSequence::defaultSampleRate);
            missing.push_back(t.tailMissingMs);
            after.push_back(t.silenceAfterTail);
            s.tailKept += t.tailKept;
            s.exactOffsets = s.exactOffsets && t.offsetExact;
        }
        // CPU and memory are figures of a whole run, so they enter once per run and not once per
        // take. A run without takes has no recorded time to relate its CPU time to.
        if (!run.takes.empty()) {
            cpu.push_back(run.cpuPerSecond);
            rss.push_back(run.peakRssMiB);
        }
        // These lists are taken over whole and outside the check for takes, because a run can have
        // timed its calls and still have ended without a take to compare. A list that is empty
        // adds nothing.
        append(startCall, run.startCallMs);
        append(save, run.saveMs);
        append(finished, run.finishedMs);
        append(gaps, run.gapsMs);
        append(audible, run.audibleGapsMs);
    }
    // median() and maximum() give NaN for an empty vector, so a measure that no run delivered,
    // such as the gaps of a single take, stays marked as missing. With dropouts of 0, 0 and 3 the
    // median is 0 and the maximum 3, which the report shows as "0 (3)".
    s.rms = median(rms);
    s.maxDiff = maximum(maxDiff);
    s.identical = median(identical);
    s.dropouts = median(dropouts);
    s.dropoutsMax = maximum(dropouts);
    s.misaligned = median(misaligned);
    s.misalignedMax = maximum(misaligned);
    s.shiftMs = maximum(shift);
    s.endShiftMs = median(endShift);
    s.startMs = median(start);
    s.startMaxMs = maximum(start);
    s.refStartMs = median(refStart);
    s.startLostMs = maximum(lost);
    s.offsetMs = median(offset);
    s.tailMissingMs = median(missing);
    s.silenceAfter = median(after);
    s.silenceAfterMax = maximum(after);
    s.cpu = median(cpu);
    s.rssMiB = median(rss);
    s.startCallMs = median(startCall);
    s.startCallMaxMs = maximum(startCall);
    s.saveMs = median(save);
    s.saveMaxMs = maximum(save);
    s.finishedMs = median(finished);
    s.finishedMaxMs = maximum(finished);
    s.gapMs = median(gaps);
    s.gapMaxMs = maximum(gaps);
    s.audibleGapMs = median(audible);
    s.audibleGapMaxMs = maximum(audible);
    return s;
}

// Builds for instance "pulseaudio/short/synth/idle". Writing and looking up must both go through
// this function, since a key that differs in one letter is simply not found and its figure shows
// as missing.
QString key(const QString &server, const QString &c, Pipeline p, bool loaded)
{
    return server + QLatin1Char('/') + c + QLatin1Char('/') + QLatin1String(pipelineKey(p)) + QLatin1Char('/')
           + loadName(loaded);
}

// Testing the median is enough as long as both values come from the same vector: they are then NaN
// together. A median of 12 and a maximum of 30 without decimals give "12 (30)".
QString withMax(double median, double max, int decimals)
{
    return std::isnan(median) ? QStringLiteral("–") : fmt(median, decimals) + QStringLiteral(" (") + fmt(max, decimals) + QLatin1Char(')');
}

// Replaces an existing file. The result is true only if the file opened and took all the bytes, so
// a short write counts as a failure too.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// The words serve as display text, as part of the lookup key, as a CSV value and in the plot
// titles, so a change here shows up in each of those outputs.
QString loadName(bool loaded) { return loaded ? QStringLiteral("loaded") : QStringLiteral("idle"); }

// The Markdown and CSV texts are built up in memory and written once the target table and the
// failures are complete. The order matters: the loop over the rows fills byKey, which the targets
// and the bar plot read.
void writeReport(const ReportSettings &o, const std::vector<Row> &rows)
{
    QString md;
    QTextStream m(&md);
    m << "# " << o.title << "\n\n";
    m << o.runs << (o.runs == 1 ? " run" : " runs") << " a row; medians over every take of every run, the worst in "
      << "brackets. \"loaded\": on every CPU a busy loop at nice 0 and one at nice 10. Reference: the offline render "
         "of the same file through the program's Synthesizer and MidiRenderer. Run time " << fmt(o.elapsedSeconds / 60, 1)
      << " min.\n\n";
    for (const QString &note : o.notes)
        m << "**" << note << "**\n\n";
    m << "| case | server | pipeline | load | takes | residual RMS / max (LSB) | identical | dropouts (max) "
         "| misaligned s (max shift ms) | last sound late ms | start ms (ref) | tail kept | silence after tail s "
         "| CPU s/s | peak RSS MiB | start() ms (max) | save ms (max) | finished ms (max) | gap ms (max) | audible gap ms (max) |\n";
    m << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    // The names must stay in step with the list of values in the row loop below, as nothing but
    // the position ties a value to its column.
    QString csv = QStringLiteral(
        "server,case,pipeline,load,runs,failed,takes,residual_rms_lsb,residual_max_lsb,identical_fraction,"
        "dropouts_median,dropouts_max,misaligned_seconds_median,misaligned_seconds_max,max_shift_ms,end_shift_ms,"
        "start_ms,start_max_ms,reference_start_ms,start_lost_max_ms,offset_ms,tail_kept,tail_missing_ms,silence_after_tail_s,"
        "cpu_s_per_s,peak_rss_mib,start_call_ms,start_call_max_ms,save_ms,save_max_ms,finished_ms,finished_max_ms,"
        "gap_ms,gap_max_ms,audible_gap_ms,audible_gap_max_ms,offsets_exact\n");
    // Holds one Summary per key, so a second row with the same server, case, pipeline and load
    // would replace the first in the targets and bars, though both would have their line in the
    // tables.
    std::map<QString, Summary> byKey;
    for (const Row &row : rows) {
        const Summary s = summarise(row);
        byKey[key(row.serverKey, row.caseKey, row.pipeline, row.loaded)] = s;
        // A cut start, a cut tail and failed runs add their text only when there are some, so a
        // plain cell means that none occurred. With 9 of 10 tails kept the tail cell reads "9/10"
        // followed by the median of the missing milliseconds.
        m << "| " << row.caseLabel << " | " << row.serverLabel << " | " << pipelineName(row.pipeline) << " | "
          << loadName(row.loaded) << " | " << s.takes << (s.failed ? QStringLiteral(" (%1 failed)").arg(s.failed) : QString())
          << " | " << fmt(s.rms, 2) << " / " << fmt(s.maxDiff, 0)
          << " | " << fmt(100 * s.identical, 2) << " %"
          << " | " << withMax(s.dropouts, s.dropoutsMax, 0)
          << " | " << fmt(s.misaligned, 0) << " (" << fmt(s.shiftMs, 1) << ")"
          << " | " << fmt(s.endShiftMs, 1)
          << " | " << fmt(s.startMs, 1) << " (" << fmt(s.refStartMs, 1) << ")"
          << (s.startLostMs > 0 ? QStringLiteral(", −%1 ms cut").arg(fmt(s.startLostMs, 0)) : QString())
          << " | " << s.tailKept << "/" << s.takes
          << (s.tailKept < s.takes ? QStringLiteral(", −%1 ms").arg(fmt(s.tailMissingMs, 0)) : QString())
          << " | " << fmt(s.silenceAfter, 3)
          << " | " << fmt(s.cpu, 3) << " | " << fmt(s.rssMiB, 1)
          << " | " << withMax(s.startCallMs, s.startCallMaxMs, 1)
          << " | " << withMax(s.saveMs, s.saveMaxMs, 0)
          << " | " << withMax(s.finishedMs, s.finishedMaxMs, 0)
          << " | " << withMax(s.gapMs, s.gapMaxMs, 1)
          << " | " << withMax(s.audibleGapMs, s.audibleGapMaxMs, 0) << " |\n";
        // Joined with plain commas and no quoting, which is why the row's keys are used here and
        // not its labels: a comma inside a value would shift the columns after it. A missing
        // figure is the same dash as in the report, so whoever reads the CSV must accept that in a
        // numeric column.
        csv += QStringList{row.serverKey, row.caseKey, pipelineKey(row.pipeline), loadName(row.loaded),
                           QString::number(s.runs), QString::number(s.failed), QString::number(s.takes),
                           fmt(s.rms, 4), fmt(s.maxDiff, 0), fmt(s.identical, 6), fmt(s.dropouts, 1),
                           fmt(s.dropoutsMax, 0), fmt(s.misaligned, 1), fmt(s.misalignedMax, 0), fmt(s.shiftMs, 2),
                           fmt(s.endShiftMs, 2), fmt(s.startMs, 2), fmt(s.startMaxMs, 2), fmt(s.refStartMs, 2),
                           fmt(s.startLostMs, 1), fmt(s.offsetMs, 2), QString::number(s.tailKept),
                           fmt(s.tailMissingMs, 1), fmt(s.silenceAfter, 4), fmt(s.cpu, 4), fmt(s.rssMiB, 2),
                           fmt(s.startCallMs, 2), fmt(s.startCallMaxMs, 2), fmt(s.saveMs, 1), fmt(s.saveMaxMs, 1),
                           fmt(s.finishedMs, 1), fmt(s.finishedMaxMs, 1), fmt(s.gapMs, 2), fmt(s.gapMaxMs, 2),
                           fmt(s.audibleGapMs, 1), fmt(s.audibleGapMaxMs, 1),
                           s.exactOffsets ? QStringLiteral("yes") : QStringLiteral("no")}
                   .join(QLatin1Char(','))
               + QLatin1Char('\n');
    }

    // The program against its targets: the worst of its rows (both sources)
    // on each server, idle and loaded.
    struct Column
    {
        // Holds the server's key, the lower-case form used in byKey, and not the label shown in
        // the heading.
        QString server;
        bool loaded;
    };
    std::vector<Column> columns;
    m << "\n## Sorvane against its targets\n\n| target |";
    // The heading and the columns are produced in one loop, so the cells that target() writes
    // later fall under the right title. Lower-casing the label has to give the row's serverKey, as
    // "PulseAudio" gives "pulseaudio"; otherwise the whole column would consist of dashes.
    for (const QString &label : o.serverLabels)
        for (bool loaded : {false, true}) {
            columns.push_back({label.toLower(), loaded});
            m << " " << label << " " << loadName(loaded) << " |";
        }
    m << "\n|---|";
    for (size_t i = 0; i < columns.size(); ++i)
        m << "---|";
    m << "\n";
    // These must match the caseKey of the rows. They also set the order of the lines in the bar
    // plot.
    const QStringList cases = {QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("batch")};
    // The targets apply to the program alone, so the naive pipeline is left out.
    const Pipeline sources[] = {Pipeline::Synthesizer, Pipeline::Device};
    // Largest value over the given cases and both sources, or minus infinity if no row has a take.
    // A NaN never replaces w, because std::max returns its first argument when the comparison with
    // the second is false.
    auto worst = [&](const Column &c, const QStringList &inCases, auto value) {
        double w = -INFINITY;
        for (const QString &cs : inCases)
            for (Pipeline p : sources) {
                const auto it = byKey.find(key(c.server, cs, p, c.loaded));
                if (it != byKey.end() && it->second.takes > 0)
                    w = std::max(w, value(it->second));
            }
        return w;
    };
    auto verdict = [](bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("**missed**"); };
    // Writes one line of the table and calls cell once per column, in heading order. The cell
    // returns finished text, so each target decides by itself how to judge and word its result.
    auto target = [&](const QString &name, auto cell) {
        m << "| " << name << " |";
        for (const Column &c : columns)
            m << " " << cell(c) << " |";
        m << "\n";
    };
    // Between the short and the long take of each source: the largest growth.
    auto growth = [&](const Column &c, auto value) {
        double g = -INFINITY;
        for (Pipeline p : sources) {
            const auto a = byKey.find(key(c.server, QStringLiteral("short"), p, c.loaded));
            const auto b = byKey.find(key(c.server, QStringLiteral("long"), p, c.loaded));
            if (a != byKey.end() && b != byKey.end() && a->second.takes > 0 && b->second.takes > 0)
                g = std::max(g, value(b->second) - value(a->second));
        }
        return g;
    };
    // Has to be asked before any verdict: minus infinity from worst() or growth() is below every
    // limit, so a server without rows would otherwise count as having met the target.
    auto missing = [](double v) { return std::isinf(v) || std::isnan(v); };
    // Judged by the maxima, so a single bad take in any case or source is enough to miss. Three
    // dropouts and no misalignment read "**missed**: 3 dropouts, 0 s".
    target(QStringLiteral("no dropouts, no misalignment (every take)"), [&](const Column &c) {
        const double d = worst(c, cases, [](const Summary &s) { return s.dropoutsMax; });
        const double a = worst(c, cases, [](const Summary &s) { return s.misalignedMax; });
        return missing(d) ? QStringLiteral("–")
                          : verdict(d == 0 && a == 0) + QStringLiteral(": %1 dropouts, %2 s").arg(d).arg(a);
    });
    target(QStringLiteral("residual 0 LSB (every take)"), [&](const Column &c) {
        const double r = worst(c, cases, [](const Summary &s) { return s.maxDiff; });
        return missing(r) ? QStringLiteral("–") : verdict(r == 0) + QStringLiteral(": max %1").arg(fmt(r, 0));
    });
    // A take from the synthesiser begins with the music's first frame, as
    // the reference does; one from the recording device begins with what it
    // captured of the 250 ms lead-in played before the music. The target is
    // the delay beyond that.
    target(QStringLiteral("start offset beyond the music's own < 150 ms"), [&](const Column &c) {
        // worst() does not fit here, since the amount to subtract depends on the source and its
        // callback sees only the Summary. A device take whose worst start is at 310 ms gives 310 -
        // 250 = 60 ms and meets the target; a synthesiser take at 12 ms with a reference start of
        // 10 ms gives 2 ms.
        double r = -INFINITY;
        for (const QString &cs : cases)
            for (Pipeline p : sources) {
                const auto it = byKey.find(key(c.server, cs, p, c.loaded));
                if (it != byKey.end() && it->second.takes > 0)
                    r = std::max(r, it->second.startMaxMs
                                        - (p == Pipeline::Device ? 250.0 : it->second.refStartMs));
            }
        return missing(r) ? QStringLiteral("–") : verdict(r < 150) + QStringLiteral(": up to %1 ms").arg(fmt(r, 1));
    });
    // The number of cut tails is that of the worst single row, not the sum over the rows. Both
    // conditions must hold for "met".
    target(QStringLiteral("whole tail kept, < 0.5 s silence after it"), [&](const Column &c) {
        const double lost = worst(c, cases, [](const Summary &s) { return double(s.takes - s.tailKept); });
        const double after = worst(c, cases, [](const Summary &s) { return s.silenceAfterMax; });
        return missing(lost) ? QStringLiteral("–")
                             : verdict(lost == 0 && after < 0.5)
                                   + QStringLiteral(": %1 cut, ≤ %2 s").arg(lost).arg(fmt(after, 2));
    });
    target(QStringLiteral("flat memory (%1 s vs %2 s take, < 2 MiB)").arg(o.shortTake).arg(o.longTake),
           [&](const Column &c) {
               // Compares the median peaks of the two lengths: 40.0 MiB for the short and 41.5 MiB
               // for the long take give a growth of 1.50 MiB, which is within the limit.
               const double g = growth(c, [](const Summary &s) { return s.rssMiB; });
               return missing(g) ? QStringLiteral("–") : verdict(g < 2.0) + QStringLiteral(": %1 MiB").arg(fmt(g, 2));
           });
    target(QStringLiteral("save time flat (%1 s vs %2 s take, < 50 ms more)").arg(o.shortTake).arg(o.longTake),
           [&](const Column &c) {
               // Uses the worst finishing time of each length, so one slow save in the long take
               // counts in full.
               const double g = growth(c, [](const Summary &s) { return s.finishedMaxMs; });
               return missing(g) ? QStringLiteral("–") : verdict(g < 50) + QStringLiteral(": %1 ms").arg(fmt(g, 0));
           });
    target(QStringLiteral("between-take gap < 100 ms (worst)"), [&](const Column &c) {
        // Gaps exist only between the takes of a batch, so the other cases have nothing to add.
        const double g = worst(c, {QStringLiteral("batch")}, [](const Summary &s) { return s.gapMaxMs; });
        return missing(g) ? QStringLiteral("–") : verdict(g < 100) + QStringLiteral(": %1 ms").arg(fmt(g, 1));
    });

    // The rows are summarised once more because the text needs their labels, which the map does
    // not keep.
    QStringList failures;
    for (const Row &row : rows)
        for (const QString &e : summarise(row).errors)
            failures << QStringLiteral("%1 / %2 / %3 / %4: %5")
                            .arg(row.caseLabel, row.serverLabel, pipelineName(row.pipeline), loadName(row.loaded), e);
    if (!failures.isEmpty()) {
        m << "\n## Failed runs\n\n";
        for (const QString &f : failures)
            m << "- " << f << "\n";
    }
    m.flush();
    writeFile(o.out + QStringLiteral("/results.md"), md.toUtf8());
    writeFile(o.out + QStringLiteral("/results.csv"), csv.toUtf8());

    // Plot data: one block per measure, one line per case, one column per
    // server, pipeline and load (plot.gp knows the order).
    struct Series
    {
        // A series is a server and a pipeline; its idle and loaded columns follow from it when the
        // data are written.
        QString server;
        Pipeline pipeline;
    };
    // Only the series that ran: gnuplot refuses a column without a value.
    std::vector<Series> series;
    QStringList titles;
    int programColumns = 0;
    for (const Row &row : rows) {
        // Compares server and pipeline only, so the rows of several cases and loads fall into one
        // series, placed where its first row appeared.
        const bool known = std::any_of(series.begin(), series.end(), [&](const Series &se) {
            return se.server == row.serverKey && se.pipeline == row.pipeline;
        });
        if (known)
            continue;
        series.push_back({row.serverKey, row.pipeline});
    }
    // Puts the naive series last and leaves the order within both groups as it was. This is what
    // makes programColumns usable: the program's columns are then the first ones, without a gap.
    std::stable_partition(series.begin(), series.end(), [](const Series &se) { return se.pipeline != Pipeline::Naive; });
    for (const Series &se : series)
        for (bool loaded : {false, true}) {
            // The loops run in the same order as those that write the bar values, so title n
            // belongs to value n of each line. With the synth and naive pipelines on one server
            // there are 4 columns, and programColumns is 2.
            titles << QStringLiteral("%1-%2-%3").arg(se.server, pipelineKey(se.pipeline), loadName(loaded));
            programColumns += se.pipeline != Pipeline::Naive;
        }
    // The titles form one string separated by spaces, so none of the keys may contain a space.
    writeFile(o.out + QStringLiteral("/plot-series.gp"),
              QStringLiteral("titles = \"%1\"\ncolumns = %2\nprogramColumns = %3\n")
                  .arg(titles.join(QLatin1Char(' ')))
                  .arg(titles.size())
                  .arg(programColumns)
                  .toUtf8());
    const QStringList metrics = {QStringLiteral("start"), QStringLiteral("after"), QStringLiteral("save"),
                                 QStringLiteral("cpu"), QStringLiteral("rss"), QStringLiteral("gap")};
    QString bars;
    for (const QString &metric : metrics) {
        bars += QStringLiteral("# %1\n").arg(metric);
        for (const QString &cs : cases) {
            // Only the batch has gaps; a line for the other cases would hold nothing but NaN.
            if (metric == QLatin1String("gap") && cs != QLatin1String("batch"))
                continue;
            bars += QLatin1Char('"') + cs + QLatin1Char('"');
            for (const Series &se : series)
                for (bool loaded : {false, true}) {
                    const auto it = byKey.find(key(se.server, cs, se.pipeline, loaded));
                    // Stays NaN when the series has no row for this case and load. The value must
                    // still be written, since leaving it out would move the later values into the
                    // wrong columns.
                    double v = NAN;
                    if (it != byKey.end()) {
                        const Summary &s = it->second;
                        // "save" and "gap" plot the worst value, the other measures the median.
                        if (metric == QLatin1String("start")) v = s.startMs;
                        else if (metric == QLatin1String("after")) v = s.silenceAfter;
                        else if (metric == QLatin1String("save")) v = s.finishedMaxMs;
                        else if (metric == QLatin1String("cpu")) v = s.cpu;
                        else if (metric == QLatin1String("rss")) v = s.rssMiB;
                        else v = s.gapMaxMs;
                    }
                    bars += QLatin1Char(' ') + (std::isnan(v) ? QStringLiteral("NaN") : QString::number(v, 'g', 6));
                }
            bars += QLatin1Char('\n');
        }
        // Together with the end of the last line this leaves two blank lines, which gnuplot takes
        // as the border between data sets that can be picked by index.
        bars += QStringLiteral("\n\n");
    }
    writeFile(o.out + QStringLiteral("/plot-bars.dat"), bars.toUtf8());

    // Resident memory over the last long take on PulseAudio, per pipeline and load.
    QString rss;
    for (const Row &row : rows) {
        // The check for runs is needed because back() on an empty vector is undefined.
        if (row.caseKey != QLatin1String("long") || row.serverKey != QLatin1String("pulseaudio") || row.runs.empty())
            continue;
        rss += QStringLiteral("\"%1-%2\" MiB\n").arg(pipelineKey(row.pipeline), loadName(row.loaded));     // the block's title
        for (const RssSample &s : row.runs.back().rss)
            rss += QStringLiteral("%1 %2\n").arg(s.seconds, 0, 'f', 2).arg(double(s.kib) / 1024.0, 0, 'f', 2);
        rss += QStringLiteral("\n\n");
    }
    writeFile(o.out + QStringLiteral("/plot-rss.dat"), rss.toUtf8());
}

} // namespace sorvane
