/*
 * Runs a benchmark case through one of three pipelines as child processes and measures the
 * recordings against the reference renders. runCase chooses the way: the program's own bench
 * processes, which report their timings in a log that is parsed here, or parecord and fluidsynth,
 * timed from outside. Both ways start and watch their children, wait for them to end, and only
 * then read the WAV files through analyse(). Failures are not thrown but kept in Run::error, and
 * ok is set at the very end, so a return on the way leaves the run marked by its error. The
 * formatting and statistics helpers at the end are shared with the report.
 */
#include "BenchRuns.h"

#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <csignal>

namespace sorvane {

namespace {

// Arguments of a child process are bytes, so file names are converted with the encoding that Qt
// uses for the file system.
std::string local(const QString &s) { return QFile::encodeName(s).toStdString(); }

// The peak memory that the program's own bench processes report as they end
// (exact, where polling may miss the last moments); 0 when absent.
long reportedPeakKiB(const QString &log)
{
    // A line such as "VmHWM:   51234 kB" loses its 6-character label and the padding, and its
    // first word gives 51234. The first match decides.
    for (const QString &line : readText(log).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("VmHWM:")))
            return line.mid(6).trimmed().split(QLatin1Char(' ')).value(0).toLong();
    }
    return 0;
}

QString lastLine(const QString &path)
{
    // Empty parts are skipped because the newline at the end of a log would otherwise make the
    // last line an empty one. An unreadable log gives the same placeholder as an empty one.
    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("(no output)") : lines.last();
}

double recordedSeconds(const std::vector<TakeFigures> &takes)
{
    double s = 0;
    for (const auto &t : takes)
        s += t.recordedSeconds;
    return s;
}

// The program's bench process for one take or a batch, and what it printed.
Run programRun(Pipeline pipeline, const QString &bin, const BenchCase &c, const QString &base)
{
    Run run;
    const QString log = base + QStringLiteral(".log");
    const QString wav = base + QStringLiteral(".wav");
    // The two bench programs expect their arguments in different orders: a single take gets the
    // MIDI file and then the WAV, a batch gets the WAV path first and then any number of MIDI
    // files. "--device" comes before either.
    std::vector<std::string> argv = {local(bin + (c.isBatch() ? QStringLiteral("/sorvane_bench_batch")
                                                              : QStringLiteral("/sorvane_bench_take")))};
    if (pipeline == Pipeline::Device)
        argv.push_back("--device");
    if (c.isBatch()) {
        argv.push_back(local(wav));
        for (const QString &midi : c.midiPaths)
            argv.push_back(local(midi));
    } else {
        // Without this, a child that writes nothing could leave an earlier recording in place to
        // be analysed as the new one.
        QFile::remove(wav);
        argv.push_back(local(c.midiPaths[0]));
        argv.push_back(local(wav));
    }
    const double origin = monotonicSeconds();
    Child child = spawnChild(argv, local(log));
    if (child.pid < 0) {
        run.error = QStringLiteral("cannot start %1").arg(QString::fromStdString(argv[0]));
        return run;
    }
    // Playing takes real time, so the limit grows with the music: three phrases of 2 s each get 6
    // + 3 * 30 + 30 = 126 s.
    const double timeout = c.seconds() + 30.0 * double(c.midiPaths.size()) + 30;
    if (!watchChildren({&child}, {&child}, timeout, origin, &run.rss)) {
        run.error = QStringLiteral("did not end within %1 s").arg(timeout);
        return run;
    }
    // A take that broke off has saved what it recorded: that is compared too.
    const bool brokeOff = lastLine(log).startsWith(QLatin1String("incomplete: "));
    // The log's last line serves as the message, as the child is expected to print its reason
    // last.
    if (!child.succeeded() && !brokeOff) {
        run.error = lastLine(log);
        return run;
    }
    QStringList takes;
    // Lines of other kinds or with another number of fields are passed over, so the child may
    // print further text. f[0] exists in any case, since a split gives at least one part.
    for (const QString &line : readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '));
        const QString &what = f[0];
        if (c.isBatch()) {
            // The path starts at the third field and may itself contain spaces, so the rest is
            // joined again: "take 0 /tmp/my take.wav" splits into four fields and gives back
            // "/tmp/my take.wav".
            if (what == QLatin1String("take") && f.size() >= 3)
                takes << f.mid(2).join(QLatin1Char(' '));
            else if (what == QLatin1String("start") && f.size() == 3)
                run.startCallMs.push_back(f[2].toDouble());
            else if (what == QLatin1String("save") && f.size() == 4) {
                run.saveMs.push_back(f[2].toDouble());
                run.finishedMs.push_back(f[3].toDouble());
            } else if (what == QLatin1String("gap") && f.size() == 4) {
                run.gapsMs.push_back(f[2].toDouble());
                // A negative value is no length of silence and is left out, so that it cannot pull
                // the median down.
                if (f[3].toDouble() >= 0)
                    run.audibleGapsMs.push_back(f[3].toDouble());
            }
        } else if (f.size() == 2) {
            if (what == QLatin1String("start_ms"))
                run.startCallMs.push_back(f[1].toDouble());
            else if (what == QLatin1String("save_ms"))
                run.saveMs.push_back(f[1].toDouble());
            else if (what == QLatin1String("finished_ms"))
                run.finishedMs.push_back(f[1].toDouble());
        }
    }
    // A single take does not report its path; it is the one passed to the child.
    if (!c.isBatch())
        takes << wav;
    // Must come before the loop below, which pairs take i with reference i and would index past
    // the references if there were more takes.
    if (takes.size() != c.midiPaths.size()) {
        run.error = QStringLiteral("%1 takes recorded of %2").arg(takes.size()).arg(c.midiPaths.size());
        return run;
    }
    // Each take is analysed even after one has failed, so the good ones keep their figures. If
    // several fail, the last error is the one reported.
    for (int i = 0; i < takes.size(); ++i) {
        run.takes.push_back(analyse(takes[i], c.references[size_t(i)]));
        if (!run.takes.back().error.isEmpty())
            run.error = run.takes.back().error;
    }
    // CPU seconds per second of recording: 3 s of CPU for a 60 s take give 0.05. The lower bound
    // avoids a division by zero when nothing was recorded.
    run.cpuPerSecond = child.cpuSeconds / std::max(1e-9, recordedSeconds(run.takes));
    // Both sources are lower bounds of the true peak, so the larger one is the better.
    run.peakRssMiB = double(std::max(child.peakRssKiB, reportedPeakKiB(log))) / 1024.0;
    // The run ends as failed but keeps its takes, so the report counts the failure and still shows
    // how good the recorded part is.
    if (brokeOff) {
        run.error = lastLine(log);
        // The music did not end: there is no save time to speak of.
        run.saveMs.clear();
        run.finishedMs.clear();
    }
    run.ok = run.error.isEmpty();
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
    // The recorder is started first so that it can catch the beginning of the music. The result is
    // marked ok only if the player ended well and the recorder also stopped in time.
    NaiveResult r;
    QFile::remove(wav);
    r.recorderStart = monotonicSeconds();
    Child recorder = spawnChild({"parecord", "--file-format=wav", local(wav)}, local(wav + QStringLiteral(".parecord.log")));
    Child player = spawnChild({"fluidsynth", "-a", "pulseaudio", "-i", "-q",
                               Synthesizer::defaultSoundFont().toStdString(), local(midi)},
                              local(wav + QStringLiteral(".fluidsynth.log")));
    // One of the two may be running without the other, so both are signalled and then waited for
    // before returning.
    if (recorder.pid < 0 || player.pid < 0) {
        signalChild(recorder, SIGKILL);
        signalChild(player, SIGKILL);
        watchChildren({&recorder, &player}, {&recorder, &player}, 5, origin, nullptr);
        r.error = QStringLiteral("cannot start parecord or fluidsynth");
        return r;
    }
    // Both children are watched but only the player is waited for: parecord has no end of its own
    // and would keep the call waiting until the timeout.
    const bool played = watchChildren({&recorder, &player}, {&player}, seconds + 60, origin, rss);
    r.playerExit = monotonicSeconds();
    r.recorderStop = r.playerExit;
    // SIGINT lets parecord close its file in good order, which SIGKILL would not. The wait after
    // it is needed before the WAV is read and the recorder's CPU time is added.
    signalChild(recorder, SIGINT);
    const bool stopped = watchChildren({&recorder}, {&recorder}, 10, origin, nullptr);
    r.cpuSeconds = recorder.cpuSeconds + player.cpuSeconds;
    // The two peaks need not fall at the same moment, so the sum is an upper bound for the pair.
    r.peakRssKiB = recorder.peakRssKiB + player.peakRssKiB;
    if (!played || !player.succeeded())
        r.error = QStringLiteral("fluidsynth: ") + lastLine(wav + QStringLiteral(".fluidsynth.log"));
    else if (!stopped)
        r.error = QStringLiteral("parecord did not stop");
    else
        r.ok = true;
    return r;
}

// The same list as a shell loop of the naive pipeline would record it.
Run naiveBatch(const BenchCase &m, const QString &base)
{
    Run run;
    double cpu = 0;
    long rss = 0;
    double previousStop = 0;
    // One origin for the whole batch keeps the memory samples of all its takes on a single time
    // axis.
    const double origin = monotonicSeconds();
    for (int i = 0; i < m.midiPaths.size(); ++i) {
        // The number is padded to two digits: base followed by 00.wav, 01.wav and so on.
        const QString wav = base + QStringLiteral("%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        const NaiveResult r = naiveTake(m.midiPaths[i], wav, m.references[size_t(i)].seconds(), origin, &run.rss);
        // The first failed take ends the batch; the takes before it stay in the run.
        if (!r.ok) {
            run.error = r.error;
            return run;
        }
        // The first take has no predecessor, so n takes give n - 1 gaps.
        if (i > 0) {
            run.gapsMs.push_back(1000 * (r.recorderStart - previousStop));
        }
        previousStop = r.recorderStop;
        cpu += r.cpuSeconds;
        // The takes run one after another, so their peaks do not add up and the highest one
        // counts.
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

} // namespace

const char *pipelineName(Pipeline p)
{
    switch (p) {
    case Pipeline::Synthesizer: return "Sorvane, synthesiser";
    case Pipeline::Device: return "Sorvane, recording device";
    case Pipeline::Naive: break;
    }
    return "fluidsynth+parecord";
}

// Used in lookup keys, CSV values and space-separated plot titles, so each key must be unique and
// free of spaces and commas.
const char *pipelineKey(Pipeline p)
{
    switch (p) {
    case Pipeline::Synthesizer: return "synth";
    case Pipeline::Device: return "device";
    case Pipeline::Naive: break;
    }
    return "naive";
}

double BenchCase::seconds() const
{
    // Taken from the reference renders, so it includes the tails and is the time that the case
    // needs to play.
    double s = 0;
    for (const WavContents &a : references)
        s += a.seconds();
    return s;
}

Run runCase(Pipeline pipeline, const QString &bin, const BenchCase &c, const QString &base)
{
    if (pipeline != Pipeline::Naive)
        return programRun(pipeline, bin, c, base);
    if (c.isBatch())
        return naiveBatch(c, base);
    Run run;
    const double origin = monotonicSeconds();
    const QString wav = base + QStringLiteral(".wav");
    const NaiveResult r = naiveTake(c.midiPaths[0], wav, c.references[0].seconds(), origin, &run.rss);
    // No recording is analysed after a failed take, so the run returns with its error and without
    // figures.
    if (!r.ok) {
        run.error = r.error;
        return run;
    }
    run.takes.push_back(analyse(wav, c.references[0]));
    run.cpuPerSecond = r.cpuSeconds / std::max(1e-9, recordedSeconds(run.takes));
    run.peakRssMiB = double(r.peakRssKiB) / 1024.0;
    run.ok = run.takes[0].error.isEmpty();
    run.error = run.takes[0].error;
    return run;
}

TakeFigures analyse(const QString &wav, const WavContents &reference)
{
    const WavContents recording = readWav(wav);
    // Returns figures that carry nothing but an error, so callers must test error before they use
    // the rest.
    if (!recording.valid) {
        TakeFigures t;
        t.error = QStringLiteral("%1: %2").arg(wav, recording.error);
        return t;
    }
    return compareTake(reference, recording);
}

QString describe(const Run &run)
{
    // Only a run without any take is reduced to its error; one that failed with takes shows their
    // figures and has the error appended at the end.
    if (!run.ok && run.takes.empty())
        return QStringLiteral("FAILED: ") + run.error;
    QStringList parts;
    for (const TakeFigures &t : run.takes) {
        if (!t.error.isEmpty()) {
            parts << QStringLiteral("error: ") + t.error;
            continue;
        }
        // The first literal has its own arg() call, so the numbering starts again at %1 in the
        // second one.
        parts << QStringLiteral("offset %1 ms, ").arg(fmt(1000.0 * double(t.offsetFrames) / MidiSequence::defaultSampleRate, 1))
                     + QStringLiteral("start %1 ms, residual %2/%3 LSB, dropouts %4, misaligned %5, tail %6 +%7 s")
                     .arg(fmt(t.startMs, 1), fmt(t.residualRms, 2), fmt(t.residualMax, 0))
                     .arg(t.dropouts).arg(t.misalignedSeconds)
                     .arg(t.tailKept ? QStringLiteral("kept") : QStringLiteral("cut"), fmt(t.silenceAfterTail, 3));
    }
    QString text = parts.size() == 1 ? parts[0] : QStringLiteral("%1 takes; first: %2").arg(parts.size()).arg(parts.value(0));
    text += QStringLiteral(", CPU %1 s/s, RSS %2 MiB").arg(fmt(run.cpuPerSecond, 3), fmt(run.peakRssMiB, 1));
    if (!run.saveMs.empty())
        text += QStringLiteral(", save %1 ms").arg(fmt(maximum(run.saveMs), 0));
    if (!run.gapsMs.empty())
        text += QStringLiteral(", gaps max %1 ms").arg(fmt(maximum(run.gapsMs), 1));
    if (!run.error.isEmpty())
        text += QStringLiteral(" [%1]").arg(run.error);
    return text;
}

QString fmt(double v, int decimals)
{
    // Only NaN becomes a dash; an infinite value has to be caught by the caller.
    return std::isnan(v) ? QStringLiteral("–") : QString::number(v, 'f', decimals);
}

// Takes a copy because sorting reorders it. The values 3, 1, 2, 10 sort to 1, 2, 3, 10 and give (2
// + 3) / 2 = 2.5. No element may be NaN, as std::sort needs a consistent order.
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

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace sorvane
