// The fidelity and performance benchmark of a real-time take: records the
// benchmark's own MIDI material through the program (and, for comparison,
// through the fluidsynth command-line player recorded by parecord) on the
// sound server named by PULSE_SERVER, compares every recording with the
// offline SynthRenderer render of the same file, and writes the table.
//
//   sorvane_bench [--quick] [--runs N] [--out DIR]
//
// bench/run.sh starts the private sound server and calls this.
#include "Analysis.h"
#include "Material.h"
#include "Spawn.h"

#include "media/SynthRenderer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

struct Options
{
    bool quick = false;
    int runs = 3;
    double shortTake = 10;
    double longTake = 120;
    double pieceSeconds = 30;
    int batchEntries = 5;
    QString out = QStringLiteral("bench/out");
};

enum class Pipeline { Program, Naive };
const char *pipelineName(Pipeline p) { return p == Pipeline::Program ? "Sorvane" : "fluidsynth+parecord"; }
const char *pipelineKey(Pipeline p) { return p == Pipeline::Program ? "program" : "naive"; }

// The material of one case: its MIDI files and their references.
struct Material
{
    QString key;            // piece, take10, take120, batch
    QString label;
    QStringList midiPaths;  // one, or one per batch entry
    std::vector<Audio> references;
};

// What one run of a case gave.
struct Run
{
    bool ok = false;
    QString error;
    std::vector<TakeFigures> takes;     // one, or one per batch entry
    double cpuPerSecond = 0;            // CPU seconds per second of recorded audio
    double peakRssMiB = 0;              // of the recording process(es)
    std::vector<double> gapsMs;         // batch: previous take's file end -> next recording start
    std::vector<double> musicGapsMs;    // batch: previous take's music end -> next recording start
    std::vector<RssSample> rss;
};

struct Row
{
    QString caseKey, caseLabel;
    Pipeline pipeline;
    bool loaded;
    std::vector<Run> runs;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end());
}

QString workDir(const Options &o) { return o.out + QStringLiteral("/work"); }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::string local(const QString &s) { return QFile::encodeName(s).toStdString(); }

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The peak memory that the program's own bench processes report as they end
// (exact, where polling may miss the last moments); 0 when absent.
long reportedPeakKiB(const QString &log)
{
    for (const QString &line : readText(log).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("VmHWM:")))
            return line.mid(6).trimmed().split(QLatin1Char(' ')).value(0).toLong();
    }
    return 0;
}

QString lastLine(const QString &path)
{
    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("(no output)") : lines.last();
}

TakeFigures analyse(const QString &wav, const Audio &reference)
{
    QString error;
    const Audio recording = readWavFile(wav, &error);
    if (!error.isEmpty()) {
        TakeFigures t;
        t.error = QStringLiteral("%1: %2").arg(wav, error);
        return t;
    }
    return compareTake(reference, recording);
}

double recordedSeconds(const std::vector<TakeFigures> &takes)
{
    double s = 0;
    for (const auto &t : takes)
        s += t.recordedSeconds;
    return s;
}

// One take through the program, in its own process.
Run programTake(const QString &bin, const Material &m, const QString &wav)
{
    Run run;
    const QString log = wav + QStringLiteral(".log");
    QFile::remove(wav);
    const double origin = monotonicSeconds();
    Child take = spawnChild({local(bin + QStringLiteral("/sorvane_bench_take")), local(m.midiPaths[0]), local(wav)},
                            local(log));
    if (take.pid < 0) {
        run.error = QStringLiteral("cannot start sorvane_bench_take");
        return run;
    }
    const double timeout = m.references[0].seconds() + 60;
    if (!watchChildren({&take}, {&take}, timeout, origin, &run.rss)) {
        run.error = QStringLiteral("take did not end within %1 s").arg(timeout);
        return run;
    }
    if (!take.succeeded()) {
        run.error = lastLine(log);
        return run;
    }
    run.takes.push_back(analyse(wav, m.references[0]));
    run.cpuPerSecond = take.cpuSeconds / std::max(1e-9, recordedSeconds(run.takes));
    run.peakRssMiB = std::max(take.peakRssKiB, reportedPeakKiB(log)) / 1024.0;
    run.ok = run.takes[0].error.isEmpty();
    run.error = run.takes[0].error;
    return run;
}

// The naive pipeline: parecord with default settings started just before the
// fluidsynth command-line player on its PulseAudio driver, stopped (SIGINT)
// once the player has exited. Returns the two children's usage added up.
struct NaiveResult
{
    bool ok = false;
    QString error;
    double cpuSeconds = 0;
    long peakRssKiB = 0;
    double playerExit = 0;      // monotonic time at which fluidsynth had exited
    double recorderStart = 0;   // monotonic time at which parecord was started
    double recorderStop = 0;    // monotonic time at which parecord was told to stop
};

NaiveResult naiveTake(const QString &midi, const QString &wav, double seconds, double origin,
                      std::vector<RssSample> *rss)
{
    NaiveResult r;
    QFile::remove(wav);
    r.recorderStart = monotonicSeconds();
    Child recorder = spawnChild({"parecord", "--file-format=wav", local(wav)}, local(wav + QStringLiteral(".parecord.log")));
    Child player = spawnChild({"fluidsynth", "-a", "pulseaudio", "-i", "-q",
                               SynthRenderer::defaultSoundFont().toStdString(), local(midi)},
                              local(wav + QStringLiteral(".fluidsynth.log")));
    if (recorder.pid < 0 || player.pid < 0) {
        signalChild(recorder, SIGKILL);
        signalChild(player, SIGKILL);
        watchChildren({&recorder, &player}, {&recorder, &player}, 5, origin, nullptr);
        r.error = QStringLiteral("cannot start parecord or fluidsynth");
        return r;
    }
    const bool played = watchChildren({&recorder, &player}, {&player}, seconds + 60, origin, rss);
    r.playerExit = monotonicSeconds();
    r.recorderStop = r.playerExit;
    signalChild(recorder, SIGINT);
    const bool stopped = watchChildren({&recorder}, {&recorder}, 10, origin, nullptr);
    r.cpuSeconds = recorder.cpuSeconds + player.cpuSeconds;
    r.peakRssKiB = recorder.peakRssKiB + player.peakRssKiB;
    if (!played || !player.succeeded())
        r.error = QStringLiteral("fluidsynth: ") + lastLine(wav + QStringLiteral(".fluidsynth.log"));
    else if (!stopped)
        r.error = QStringLiteral("parecord did not stop");
    else
        r.ok = true;
    return r;
}

Run naiveSingle(const Material &m, const QString &wav)
{
    Run run;
    const double origin = monotonicSeconds();
    const NaiveResult r = naiveTake(m.midiPaths[0], wav, m.references[0].seconds(), origin, &run.rss);
    if (!r.ok) {
        run.error = r.error;
        return run;
    }
    run.takes.push_back(analyse(wav, m.references[0]));
    run.cpuPerSecond = r.cpuSeconds / std::max(1e-9, recordedSeconds(run.takes));
    run.peakRssMiB = r.peakRssKiB / 1024.0;
    run.ok = run.takes[0].error.isEmpty();
    run.error = run.takes[0].error;
    return run;
}

// A batch through the program's RecordingControl, in its own process.
Run programBatch(const QString &bin, const Material &m, const QString &base)
{
    Run run;
    const QString log = base + QStringLiteral(".log");
    std::vector<std::string> argv = {local(bin + QStringLiteral("/sorvane_bench_batch")), local(base + QStringLiteral(".wav"))};
    for (const QString &midi : m.midiPaths)
        argv.push_back(local(midi));
    double total = 0;
    for (const Audio &a : m.references)
        total += a.seconds();
    const double origin = monotonicSeconds();
    Child batch = spawnChild(argv, local(log));
    if (batch.pid < 0) {
        run.error = QStringLiteral("cannot start sorvane_bench_batch");
        return run;
    }
    if (!watchChildren({&batch}, {&batch}, total + 120, origin, &run.rss)) {
        run.error = QStringLiteral("batch did not end");
        return run;
    }
    if (!batch.succeeded()) {
        run.error = lastLine(log);
        return run;
    }
    QStringList takes;
    for (const QString &line : readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.value(0) == QLatin1String("take") && f.size() >= 3)
            takes << f.mid(2).join(QLatin1Char(' '));
        else if (f.value(0) == QLatin1String("gap") && f.size() == 5) {
            run.gapsMs.push_back(f[2].toDouble());
            run.musicGapsMs.push_back(f[3].toDouble());
        }
    }
    if (takes.size() != int(m.midiPaths.size())) {
        run.error = QStringLiteral("%1 takes recorded of %2").arg(takes.size()).arg(m.midiPaths.size());
        return run;
    }
    for (int i = 0; i < takes.size(); ++i) {
        run.takes.push_back(analyse(takes[i], m.references[size_t(i)]));
        if (!run.takes.back().error.isEmpty())
            run.error = run.takes.back().error;
    }
    run.cpuPerSecond = batch.cpuSeconds / std::max(1e-9, recordedSeconds(run.takes));
    run.peakRssMiB = std::max(batch.peakRssKiB, reportedPeakKiB(log)) / 1024.0;
    run.ok = run.error.isEmpty();
    return run;
}

// The same list as a shell loop of the naive pipeline would record it.
Run naiveBatch(const Material &m, const QString &base)
{
    Run run;
    double cpu = 0;
    long rss = 0;
    double previousStop = 0, previousMusicEnd = 0;
    const double origin = monotonicSeconds();
    for (int i = 0; i < m.midiPaths.size(); ++i) {
        const QString wav = base + QStringLiteral("%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        const NaiveResult r = naiveTake(m.midiPaths[i], wav, m.references[size_t(i)].seconds(), origin, &run.rss);
        if (!r.ok) {
            run.error = r.error;
            return run;
        }
        if (i > 0) {
            run.gapsMs.push_back(1000 * (r.recorderStart - previousStop));
            run.musicGapsMs.push_back(1000 * (r.recorderStart - previousMusicEnd));
        }
        previousStop = r.recorderStop;
        previousMusicEnd = r.playerExit;
        cpu += r.cpuSeconds;
        rss = std::max(rss, r.peakRssKiB);
        run.takes.push_back(analyse(wav, m.references[size_t(i)]));
        if (!run.takes.back().error.isEmpty())
            run.error = run.takes.back().error;
    }
    run.cpuPerSecond = cpu / std::max(1e-9, recordedSeconds(run.takes));
    run.peakRssMiB = rss / 1024.0;
    run.ok = run.error.isEmpty();
    return run;
}

QString fmt(double v, int decimals)
{
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'f', decimals);
}

// Figures of a row over all its takes (runs × batch entries), medians.
struct Summary
{
    int runs = 0, failed = 0, takes = 0;
    double rms = NAN, maxDiff = NAN, identical = NAN;
    double dropouts = NAN, dropoutsMax = NAN, misaligned = NAN, misalignedMax = NAN, shiftMs = NAN, endShiftMs = NAN;
    double startMs = NAN, refStartMs = NAN, startLostMs = NAN, offsetMs = NAN;
    int tailKept = 0;
    double tailMissingMs = NAN, silenceAfter = NAN;
    double cpu = NAN, rssMiB = NAN, gapMs = NAN, gapMaxMs = NAN, musicGapMs = NAN;
    bool exactOffsets = true;
    QStringList errors;
};

Summary summarise(const Row &row)
{
    Summary s;
    std::vector<double> rms, maxDiff, identical, dropouts, misaligned, shift, endShift, start, refStart, lost, offset, missing, after,
        cpu, rss, gaps, musicGaps;
    for (const Run &run : row.runs) {
        ++s.runs;
        if (!run.ok) {
            ++s.failed;
            s.errors << run.error;
        }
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
            offset.push_back(1000.0 * double(t.offsetFrames) / SynthRenderer::sampleRate);
            missing.push_back(t.tailMissingMs);
            after.push_back(t.silenceAfterTail);
            s.tailKept += t.tailKept;
            s.exactOffsets = s.exactOffsets && t.offsetExact;
        }
        if (!run.takes.empty()) {
            cpu.push_back(run.cpuPerSecond);
            rss.push_back(run.peakRssMiB);
        }
        gaps.insert(gaps.end(), run.gapsMs.begin(), run.gapsMs.end());
        musicGaps.insert(musicGaps.end(), run.musicGapsMs.begin(), run.musicGapsMs.end());
    }
    s.rms = median(rms);
    s.maxDiff = median(maxDiff);
    s.identical = median(identical);
    s.dropouts = median(dropouts);
    s.dropoutsMax = maximum(dropouts);
    s.misaligned = median(misaligned);
    s.misalignedMax = maximum(misaligned);
    s.shiftMs = maximum(shift);
    s.endShiftMs = median(endShift);
    s.startMs = median(start);
    s.refStartMs = median(refStart);
    s.startLostMs = maximum(lost);
    s.offsetMs = median(offset);
    s.tailMissingMs = median(missing);
    s.silenceAfter = median(after);
    s.cpu = median(cpu);
    s.rssMiB = median(rss);
    s.gapMs = median(gaps);
    s.gapMaxMs = maximum(gaps);
    s.musicGapMs = median(musicGaps);
    return s;
}

QString loadName(bool loaded) { return loaded ? QStringLiteral("loaded") : QStringLiteral("idle"); }

void writeOutputs(const Options &o, const std::vector<Row> &rows, const QString &title, double elapsed)
{
    // Markdown
    QString md;
    QTextStream m(&md);
    m << "# " << title << "\n\n";
    m << "Median of " << o.runs << " runs per row (batch rows: of every take of every run); "
      << "\"loaded\": the other core kept busy by a spinning process. Reference: the offline "
         "SynthRenderer render of the same file. Run time " << fmt(elapsed / 60, 1) << " min.\n\n";
    m << "| case | pipeline | load | takes | residual RMS / max (LSB) | identical | dropouts (max) "
         "| misaligned s (max shift ms) | last sound late ms | start ms (ref) | tail kept | silence after tail s "
         "| CPU s/s | peak RSS MiB | gap ms (max) |\n";
    m << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    QString csv = QStringLiteral(
        "case,pipeline,load,runs,failed,takes,residual_rms_lsb,residual_max_lsb,identical_fraction,"
        "dropouts_median,dropouts_max,misaligned_seconds_median,misaligned_seconds_max,max_shift_ms,end_shift_ms,"
        "start_ms,reference_start_ms,start_lost_max_ms,offset_ms,tail_kept,tail_missing_ms,silence_after_tail_s,cpu_s_per_s,"
        "peak_rss_mib,gap_ms,gap_max_ms,music_end_to_next_record_ms,offsets_exact\n");
    std::map<QString, Summary> byKey;
    for (const Row &row : rows) {
        const Summary s = summarise(row);
        byKey[row.caseKey + pipelineKey(row.pipeline) + loadName(row.loaded)] = s;
        const bool batch = row.caseKey == QLatin1String("batch");
        m << "| " << row.caseLabel << " | " << pipelineName(row.pipeline) << " | " << loadName(row.loaded)
          << " | " << s.takes << (s.failed ? QStringLiteral(" (%1 failed)").arg(s.failed) : QString())
          << " | " << fmt(s.rms, 2) << " / " << fmt(s.maxDiff, 0)
          << " | " << fmt(100 * s.identical, 2) << " %"
          << " | " << fmt(s.dropouts, 0) << " (" << fmt(s.dropoutsMax, 0) << ")"
          << " | " << fmt(s.misaligned, 0) << " (" << fmt(s.shiftMs, 1) << ")"
          << " | " << fmt(s.endShiftMs, 1)
          << " | " << fmt(s.startMs, 1) << " (" << fmt(s.refStartMs, 1) << ")"
          << (s.startLostMs > 0 ? QStringLiteral(", −%1 ms cut").arg(fmt(s.startLostMs, 0)) : QString())
          << " | " << s.tailKept << "/" << s.takes
          << (s.tailKept < s.takes ? QStringLiteral(", −%1 ms").arg(fmt(s.tailMissingMs, 0)) : QString())
          << " | " << fmt(s.silenceAfter, 3)
          << " | " << fmt(s.cpu, 3) << " | " << fmt(s.rssMiB, 1)
          << " | " << (batch ? fmt(s.gapMs, 0) + QStringLiteral(" (") + fmt(s.gapMaxMs, 0) + QStringLiteral(")") : QStringLiteral("–"))
          << " |\n";
        csv += QStringList{row.caseKey, pipelineKey(row.pipeline), loadName(row.loaded),
                           QString::number(s.runs), QString::number(s.failed), QString::number(s.takes),
                           fmt(s.rms, 4), fmt(s.maxDiff, 0), fmt(s.identical, 6), fmt(s.dropouts, 1),
                           fmt(s.dropoutsMax, 0), fmt(s.misaligned, 1), fmt(s.misalignedMax, 0), fmt(s.shiftMs, 2), fmt(s.endShiftMs, 2),
                           fmt(s.startMs, 2), fmt(s.refStartMs, 2), fmt(s.startLostMs, 1), fmt(s.offsetMs, 2), QString::number(s.tailKept),
                           fmt(s.tailMissingMs, 1), fmt(s.silenceAfter, 4), fmt(s.cpu, 4), fmt(s.rssMiB, 2),
                           fmt(s.gapMs, 1), fmt(s.gapMaxMs, 1), fmt(s.musicGapMs, 1),
                           s.exactOffsets ? QStringLiteral("yes") : QStringLiteral("no")}
                   .join(QLatin1Char(','))
               + QLatin1Char('\n');
    }

    // The program against its targets.
    m << "\n## Sorvane against its targets\n\n| target | idle | loaded |\n|---|---|---|\n";
    auto both = [&](const QString &name, auto cell) {
        m << "| " << name << " | " << cell(false) << " | " << cell(true) << " |\n";
    };
    const QStringList takeCases = {QStringLiteral("piece"), QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("batch")};
    auto worst = [&](bool loaded, auto value) {
        double w = -INFINITY;
        for (const QString &c : takeCases) {
            auto it = byKey.find(c + QStringLiteral("program") + loadName(loaded));
            if (it != byKey.end() && it->second.takes > 0)
                w = std::max(w, value(it->second));
        }
        return w;
    };
    auto verdict = [](bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("**missed**"); };
    both(QStringLiteral("no dropouts, no misalignment (every take)"), [&](bool l) {
        const double d = worst(l, [](const Summary &s) { return s.dropoutsMax; });
        const double a = worst(l, [](const Summary &s) { return s.misalignedMax; });
        return verdict(d == 0 && a == 0) + QStringLiteral(": at most %1 dropouts, %2 s misaligned").arg(d).arg(a);
    });
    both(QStringLiteral("residual 0 LSB (median)"), [&](bool l) {
        const double r = worst(l, [](const Summary &s) { return s.maxDiff; });
        return verdict(r == 0) + QStringLiteral(": max %1 LSB").arg(fmt(r, 0));
    });
    both(QStringLiteral("start offset < 150 ms"), [&](bool l) {
        const double r = worst(l, [](const Summary &s) { return s.startMs; });
        return verdict(r < 150) + QStringLiteral(": up to %1 ms").arg(fmt(r, 1));
    });
    both(QStringLiteral("whole tail kept, < 0.5 s silence after it"), [&](bool l) {
        const double lost = worst(l, [](const Summary &s) { return double(s.takes - s.tailKept); });
        const double after = worst(l, [](const Summary &s) { return s.silenceAfter; });
        return verdict(lost == 0 && after < 0.5)
               + QStringLiteral(": %1 takes cut, up to %2 s after").arg(lost).arg(fmt(after, 3));
    });
    both(QStringLiteral("flat memory (%1 s vs %2 s take)").arg(o.shortTake).arg(o.longTake), [&](bool l) {
        const auto a = byKey.find(QStringLiteral("shortprogram") + loadName(l));
        const auto b = byKey.find(QStringLiteral("longprogram") + loadName(l));
        if (a == byKey.end() || b == byKey.end())
            return QStringLiteral("–");
        const double growth = b->second.rssMiB - a->second.rssMiB;
        return verdict(growth < 2.0)
               + QStringLiteral(": %1 → %2 MiB").arg(fmt(a->second.rssMiB, 1), fmt(b->second.rssMiB, 1));
    });
    both(QStringLiteral("between-take gap < 200 ms"), [&](bool l) {
        const auto it = byKey.find(QStringLiteral("batchprogram") + loadName(l));
        if (it == byKey.end())
            return QStringLiteral("–");
        return verdict(it->second.gapMaxMs < 200)
               + QStringLiteral(": median %1, max %2 ms").arg(fmt(it->second.gapMs, 0), fmt(it->second.gapMaxMs, 0));
    });

    QStringList failures;
    for (const Row &row : rows)
        for (const QString &e : summarise(row).errors)
            failures << QStringLiteral("%1 / %2 / %3: %4").arg(row.caseLabel, pipelineName(row.pipeline), loadName(row.loaded), e);
    if (!failures.isEmpty()) {
        m << "\n## Failed runs\n\n";
        for (const QString &f : failures)
            m << "- " << f << "\n";
    }
    m.flush();
    writeFile(o.out + QStringLiteral("/results.md"), md.toUtf8());
    writeFile(o.out + QStringLiteral("/results.csv"), csv.toUtf8());

    // Plot data: one line per case, one column per pipeline and load.
    const QStringList metrics = {QStringLiteral("start"), QStringLiteral("after"), QStringLiteral("rms"),
                                 QStringLiteral("cpu"), QStringLiteral("rss"), QStringLiteral("gap")};
    QString bars = QStringLiteral("case program-idle program-loaded naive-idle naive-loaded\n");
    for (const QString &metric : metrics) {
        bars += QStringLiteral("# %1\n").arg(metric);
        for (const Row &row : rows) {
            if (row.pipeline != Pipeline::Program || row.loaded)
                continue;
            if (metric == QLatin1String("gap") && row.caseKey != QLatin1String("batch"))
                continue;
            bars += QLatin1Char('"') + row.caseLabel + QLatin1Char('"');
            for (Pipeline p : {Pipeline::Program, Pipeline::Naive}) {
                for (bool loaded : {false, true}) {
                    const auto it = byKey.find(row.caseKey + pipelineKey(p) + loadName(loaded));
                    const Summary *s = it == byKey.end() ? nullptr : &it->second;
                    double v = NAN;
                    if (s) {
                        if (metric == QLatin1String("start")) v = s->startMs;
                        else if (metric == QLatin1String("after")) v = s->silenceAfter;
                        else if (metric == QLatin1String("rms")) v = s->rms;
                        else if (metric == QLatin1String("cpu")) v = s->cpu;
                        else if (metric == QLatin1String("rss")) v = s->rssMiB;
                        else v = s->gapMs;
                    }
                    bars += QLatin1Char(' ') + (std::isnan(v) ? QStringLiteral("NaN") : QString::number(v, 'g', 6));
                }
            }
            bars += QLatin1Char('\n');
        }
        bars += QStringLiteral("\n\n");
    }
    writeFile(o.out + QStringLiteral("/plot-bars.dat"), bars.toUtf8());

    // Resident memory over the last long take of each pipeline and load.
    QString rss;
    for (const Row &row : rows) {
        if (row.caseKey != QLatin1String("long") || row.runs.empty())
            continue;
        rss += QStringLiteral("# %1 %2\n").arg(pipelineKey(row.pipeline), loadName(row.loaded));
        for (const RssSample &s : row.runs.back().rss)
            rss += QStringLiteral("%1 %2\n").arg(s.seconds, 0, 'f', 2).arg(s.kib / 1024.0, 0, 'f', 2);
        rss += QStringLiteral("\n\n");
    }
    writeFile(o.out + QStringLiteral("/plot-rss.dat"), rss.toUtf8());
}

QString describe(const Run &run)
{
    if (!run.ok && run.takes.empty())
        return QStringLiteral("FAILED: ") + run.error;
    QStringList parts;
    for (const TakeFigures &t : run.takes) {
        if (!t.error.isEmpty()) {
            parts << QStringLiteral("error: ") + t.error;
            continue;
        }
        parts << QStringLiteral("offset %1 ms, ").arg(fmt(1000.0 * double(t.offsetFrames) / SynthRenderer::sampleRate, 1))
                     + QStringLiteral("start %1 ms, residual %2/%3 LSB, dropouts %4, misaligned %5, tail %6 +%7 s")
                     .arg(fmt(t.startMs, 1), fmt(t.residualRms, 2), fmt(t.residualMax, 0))
                     .arg(t.dropouts).arg(t.misalignedSeconds)
                     .arg(t.tailKept ? QStringLiteral("kept") : QStringLiteral("cut"), fmt(t.silenceAfterTail, 3));
    }
    QString text = parts.size() == 1 ? parts[0] : QStringLiteral("%1 takes; first: %2").arg(parts.size()).arg(parts.value(0));
    text += QStringLiteral(", CPU %1 s/s, RSS %2 MiB").arg(fmt(run.cpuPerSecond, 3), fmt(run.peakRssMiB, 1));
    if (!run.gapsMs.empty())
        text += QStringLiteral(", gaps %1 ms").arg(fmt(median(run.gapsMs), 0));
    return text;
}

volatile std::sig_atomic_t interrupted = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    bool runsGiven = false;
    if (args.size() == 4 && args[1] == QLatin1String("--compare")) {
        // One recording against the render of its MIDI file, for a look by hand.
        QFile midi(args[2]);
        if (!midi.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
            return 1;
        }
        Run run;
        run.ok = true;
        run.takes.push_back(analyse(args[3], renderReference(midi.readAll(), SynthRenderer::defaultSoundFont())));
        const TakeFigures &t = run.takes[0];
        std::printf("%s\nchecked seconds %d, max shift %.1f ms, offset exact %s, identical %.4f, start lost %.1f ms, "
                    "tail missing %.1f ms, recorded %.3f s, reference %.3f s\n",
                    qPrintable(describe(run)), t.checkedSeconds, t.maxShiftMs, t.offsetExact ? "yes" : "no",
                    t.identical, t.startLostMs, t.tailMissingMs, t.recordedSeconds, t.referenceSeconds);
        return t.error.isEmpty() ? 0 : 1;
    }
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            o.quick = true;
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            o.runs = std::max(1, args[++i].toInt());
            runsGiven = true;
        } else if (args[i] == QLatin1String("--out") && i + 1 < args.size()) {
            o.out = args[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--runs N] [--out DIR]\n       %s --compare MIDI WAV\n", argv[0], argv[0]);
            return 2;
        }
    }
    if (o.quick) {
        if (!runsGiven)
            o.runs = 1;
        o.pieceSeconds = 12;
        o.shortTake = 4;
        o.longTake = 16;
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "PULSE_SERVER is not set: run bench/run.sh, which starts a private sound server\n");
        return 2;
    }
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });

    QDir().mkpath(workDir(o));
    const QString bin = QCoreApplication::applicationDirPath();
    const QByteArray soundFont = SynthRenderer::defaultSoundFont();

    // Material and references.
    std::vector<Material> materials;
    auto single = [&](const QString &key, const QString &label, const QByteArray &midi) {
        Material m;
        m.key = key;
        m.label = label;
        m.midiPaths << workDir(o) + QStringLiteral("/%1.mid").arg(key);
        writeFile(m.midiPaths[0], midi);
        m.references.push_back(renderReference(midi, soundFont));
        writeWavFile(workDir(o) + QStringLiteral("/%1-reference.wav").arg(key), m.references[0]);
        materials.push_back(std::move(m));
    };
    single(QStringLiteral("piece"), QStringLiteral("piece %1 s").arg(o.pieceSeconds), benchPiece(o.pieceSeconds));
    single(QStringLiteral("short"), QStringLiteral("take %1 s").arg(o.shortTake), benchPiece(o.shortTake));
    single(QStringLiteral("long"), QStringLiteral("take %1 s").arg(o.longTake), benchPiece(o.longTake));
    {
        Material m;
        m.key = QStringLiteral("batch");
        m.label = QStringLiteral("batch %1 × 1 s").arg(o.batchEntries);
        for (int i = 0; i < o.batchEntries; ++i) {
            const QByteArray midi = shortPhrase(i);
            m.midiPaths << workDir(o) + QStringLiteral("/phrase%1.mid").arg(i);
            writeFile(m.midiPaths.last(), midi);
            m.references.push_back(renderReference(midi, soundFont));
            writeWavFile(workDir(o) + QStringLiteral("/phrase%1-reference.wav").arg(i), m.references.back());
        }
        materials.push_back(std::move(m));
    }
    for (const Material &m : materials) {
        double s = 0;
        for (const Audio &a : m.references)
            s += a.seconds();
        std::fprintf(stderr, "reference %s: %.2f s rendered\n", qPrintable(m.label), s);
    }

    const double started = monotonicSeconds();
    std::vector<Row> rows;
    BusyLoop busy;
    const int total = 2 * int(materials.size()) * o.runs * 2;
    int done = 0;
    for (bool loaded : {false, true}) {
        if (loaded)
            busy.start();
        for (const Material &m : materials) {
            Row program{m.key, m.label, Pipeline::Program, loaded, {}};
            Row naive{m.key, m.label, Pipeline::Naive, loaded, {}};
            for (int r = 0; r < o.runs && !interrupted; ++r) {
                for (Row *row : {&program, &naive}) {
                    if (interrupted)
                        break;
                    const QString base = workDir(o) + QStringLiteral("/%1-%2-%3").arg(m.key, pipelineKey(row->pipeline), loadName(loaded));
                    Run run;
                    if (m.key == QLatin1String("batch"))
                        run = row->pipeline == Pipeline::Program ? programBatch(bin, m, base) : naiveBatch(m, base);
                    else
                        run = row->pipeline == Pipeline::Program ? programTake(bin, m, base + QStringLiteral(".wav"))
                                                                 : naiveSingle(m, base + QStringLiteral(".wav"));
                    ++done;
                    std::fprintf(stderr, "[%d/%d %4.1f min] %s, %s, %s, run %d: %s\n", done, total,
                                 (monotonicSeconds() - started) / 60, qPrintable(m.label), pipelineName(row->pipeline),
                                 qPrintable(loadName(loaded)), r + 1, qPrintable(describe(run)));
                    row->runs.push_back(std::move(run));
                    usleep(300 * 1000);     // let the server settle between takes
                }
            }
            rows.push_back(std::move(program));
            rows.push_back(std::move(naive));
        }
        busy.stop();
    }
    if (interrupted) {
        std::fprintf(stderr, "interrupted\n");
        return 130;
    }

    const QString title = QStringLiteral("Real-time take benchmark, %1 (%2, %3 cores)")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                   QSysInfo::prettyProductName())
                              .arg(sysconf(_SC_NPROCESSORS_ONLN));
    writeOutputs(o, rows, title, monotonicSeconds() - started);
    std::fputs(readText(o.out + QStringLiteral("/results.md")).toUtf8().constData(), stdout);
    return 0;
}
