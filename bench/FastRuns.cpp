/*
 * Runs a case through one tool in child processes and fills in a FastResult with time, memory and
 * outcome. runFast empties the working folder and hands over to one of three runners, which start
 * their children with spawnChild and wait in watchChildren. An early return leaves ok false with
 * the reason in error. Only the program's own files are compared with an offline render, after its
 * clock has stopped; the fluidsynth runs just give times and memory to compare with.
 */
#include "FastRuns.h"

#include "BenchRuns.h"
#include "Spawn.h"

#include "core/UserError.h"
#include "support/OfflineRender.h"
#include "support/WavAnalysis.h"
#include "synth/Synthesizer.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstring>

namespace sorvane {

namespace {

std::string local(const QString &s) { return QFile::encodeName(s).toStdString(); }

QString fluidsynthFile(const QString &folder, int index)
{
    return folder + QStringLiteral("/fluidsynth%1.wav").arg(index, 2, 10, QLatin1Char('0'));
}

// The fast file against what the real-time take from the synthesiser writes
// for the same MIDI file: the offline render, from its first frame.
// Empty when identical, else where they first differ.
QString differenceFromRender(const QString &outputPath, const QString &midiPath, Synthesizer &synthesizer)
{
    const WavContents made = readWav(outputPath);
    if (!made.valid)
        return QStringLiteral("%1: %2").arg(outputPath, made.error);
    QFile midi(midiPath);
    if (!midi.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(midiPath);
    synthesizer.reset();
    const WavContents render = renderOffline(synthesizer, parsed(midi.readAll()));
    const std::vector<int16_t> &expected = render.samples;
    // Checked before the samples, since the frame numbers below divide both sides by the render's
    // channel count.
    if (made.sampleRate != render.sampleRate || made.channels != render.channels)
        return QStringLiteral("%1: %2 Hz %3 ch").arg(outputPath).arg(made.sampleRate).arg(made.channels);
    // Stops at the end of the shorter side, so a truncated file shows no differing sample and only
    // the sizes give it away. 1000 stereo samples against 1200 expected are reported as first
    // differing at frame 500.
    const auto [at, _] = std::mismatch(made.samples.begin(), made.samples.end(), expected.begin(), expected.end());
    if (at == made.samples.end() && made.samples.size() == expected.size())
        return {};
    return QStringLiteral("%1: %2 frames, expected %3, first difference at frame %4")
        .arg(QDir(outputPath).dirName())
        .arg(made.frames())
        .arg(int64_t(expected.size()) / render.channels)
        .arg(int64_t(at - made.samples.begin()) / render.channels);
}

// The peak that the child printed about itself: "VmHWM: 2048 kB" loses its six-character label and
// yields 2048. Without such a line the result is 0, which the caller's max ignores.
long reportedPeakKiB(const QString &log)
{
    for (const QString &line : readText(log).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VmHWM:")))
            return line.mid(6).trimmed().split(QLatin1Char(' ')).value(0).toLong();
    return 0;
}

void runSorvane(FastResult &r, const QString &bin, const FastCase &c, const SoundFontChoice &soundFont,
                const QString &folder)
{
    const QString log = folder + QStringLiteral(".log");
    std::vector<std::string> argv = {local(bin + QStringLiteral("/sorvane_bench_fast")), "--soundfont",
                                     local(soundFont.path), local(folder + QStringLiteral("/sorvane.wav"))};
    for (const QString &midi : c.midiPaths)
        argv.push_back(local(midi));
    const double started = monotonicSeconds();
    Child child = spawnChild(argv, local(log));
    if (child.pid < 0 || !watchChildren({&child}, {&child}, 20 * 60, started, nullptr)) {
        r.error = QStringLiteral("sorvane_bench_fast did not run to its end");
        return;
    }
    // Taken before the log is read and the files are rendered again, so that neither counts as
    // conversion time.
    r.wallSeconds = monotonicSeconds() - started;
    // Polling can miss growth in the child's last moments, so the larger of the polled and the
    // self-reported peak counts.
    r.peakRssMiB = double(std::max(child.peakRssKiB, reportedPeakKiB(log))) / 1024.0;
    const QStringList lines = readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!child.succeeded()) {
        r.error = lines.value(lines.size() - 1, QStringLiteral("(no output)"));
        return;
    }
    QStringList files;
    r.visibleEarly = 0;
    for (const QString &line : lines) {
        // A path may hold spaces: "take 1 /tmp/my song.wav" splits into four parts, and joining
        // from the third on restores it.
        const QStringList f = line.split(QLatin1Char(' '));
        if (f[0] == QLatin1String("parallel"))
            r.atOnce = f.value(1).toInt();
        else if (f[0] == QLatin1String("take") && f.size() >= 3)
            files << f.mid(2).join(QLatin1Char(' '));
        else if (f[0] == QLatin1String("visible"))
            ++r.visibleEarly;
        else if (f[0] == QLatin1String("watch"))
            r.visibleEarly = -1;
    }
    // Files and MIDI paths are paired by index below, so the counts must agree and the take lines
    // must come in the order of the arguments.
    if (files.size() != c.midiPaths.size()) {
        r.error = QStringLiteral("%1 files of %2").arg(files.size()).arg(c.midiPaths.size());
        return;
    }
    try {
        Synthesizer synthesizer(QFile::encodeName(soundFont.path));
        for (int i = 0; i < files.size(); ++i) {
            const QString difference = differenceFromRender(files[i], c.midiPaths[i], synthesizer);
            ++r.checked;
            if (difference.isEmpty())
                ++r.identical;
            else if (r.differences.size() < 3)
                r.differences << difference;
        }
    } catch (const UserError &error) {
        r.error = error.message();
        return;
    }
    r.ok = r.visibleEarly == 0 && r.identical == r.checked;
    if (!r.ok)
        r.error = r.visibleEarly != 0 ? QStringLiteral("files visible before complete")
                                      : QStringLiteral("fast files differ from the render");
}

// The rate and sample format are repeated in the script of runFluidsynthTwoAtATime; both have to
// change together for the two rows to stay comparable.
std::vector<std::string> fluidsynthCommand(const QString &soundFont, const QString &midi, const QString &wav)
{
    // No shell, no MIDI input, no banner: the player alone, rendering to the file.
    return {"fluidsynth", "-ni", "-q", "-F", local(wav), "-r", "44100", "-T", "wav", "-O", "s16",
            local(soundFont), local(midi)};
}

// The time spans the whole loop, process starts included, while the limit of ten minutes applies
// to each file anew. Since one process runs at a time, the peak is the largest of them and not
// their sum.
void runFluidsynthOneByOne(FastResult &r, const FastCase &c, const SoundFontChoice &soundFont, const QString &folder)
{
    long peak = 0;
    const double started = monotonicSeconds();
    for (int i = 0; i < c.midiPaths.size(); ++i) {
        const QString log = folder + QStringLiteral("/fluidsynth%1.log").arg(i, 2, 10, QLatin1Char('0'));
        Child child = spawnChild(fluidsynthCommand(soundFont.path, c.midiPaths[i], fluidsynthFile(folder, i)), local(log));
        if (child.pid < 0 || !watchChildren({&child}, {&child}, 10 * 60, started, nullptr) || !child.succeeded()) {
            r.error = QStringLiteral("fluidsynth: ") + readText(log).trimmed().right(300);
            return;
        }
        peak = std::max(peak, child.peakRssKiB);
    }
    r.wallSeconds = monotonicSeconds() - started;
    r.peakRssMiB = double(peak) / 1024.0;
    r.ok = true;
}

// What a shell user would type: the list through xargs -P 2.
void runFluidsynthTwoAtATime(FastResult &r, const FastCase &c, const SoundFontChoice &soundFont, const QString &folder)
{
    const QString list = folder + QStringLiteral("/list.txt");
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly)) {
        r.error = QStringLiteral("cannot write %1").arg(list);
        return;
    }
    // Two lines per conversion, the MIDI file and then the WAV file, which xargs -n 2 takes as a
    // pair.
    for (int i = 0; i < c.midiPaths.size(); ++i)
        f.write(QFile::encodeName(c.midiPaths[i]) + '\n' + QFile::encodeName(fluidsynthFile(folder, i)) + '\n');
    f.close();
    // The outer shell gets the soundfont as $0 and the list as $1. It passes its $0 on to each
    // inner shell, where xargs adds the pair as $1 and $2; the single quotes keep the outer shell
    // from expanding those. Splitting at newlines alone lets paths contain spaces.
    const std::string script = "xargs -d '\\n' -P 2 -n 2 sh -c "
                               "'exec fluidsynth -ni -q -F \"$2\" -r 44100 -T wav -O s16 \"$0\" \"$1\"' \"$0\" < \"$1\"";
    const QString log = folder + QStringLiteral("/xargs.log");
    const double started = monotonicSeconds();
    Child child = spawnChild({"sh", "-c", script, local(soundFont.path), local(list)}, local(log));
    // xargs exits with an error when one of its commands fails, so a single bad file fails the
    // row.
    if (child.pid < 0 || !watchChildren({&child}, {&child}, 10 * 60, started, nullptr) || !child.succeeded()) {
        r.error = QStringLiteral("xargs fluidsynth: ") + readText(log).trimmed().right(300);
        return;
    }
    r.wallSeconds = monotonicSeconds() - started;
    // Matches -P 2. The child watched is the shell and not the fluidsynth processes, so no peak is
    // recorded.
    r.atOnce = 2;
    r.ok = true;
}

} // namespace

const char *fastToolName(FastTool tool)
{
    switch (tool) {
    case FastTool::Sorvane: return "Sorvane, fast conversion";
    case FastTool::FluidsynthOneByOne: return "fluidsynth -F, one after another";
    case FastTool::FluidsynthTwoAtATime: break;
    }
    return "fluidsynth -F, xargs -P 2";
}

FastResult runFast(FastTool tool, const QString &bin, const FastCase &c, const SoundFontChoice &soundFont,
                   const QString &folder)
{
    FastResult r;
    r.soundFontKey = soundFont.key;
    r.soundFontLabel = soundFont.label;
    r.caseKey = c.key;
    r.caseLabel = c.label;
    r.tool = tool;
    r.musicSeconds = c.musicSeconds;
    // Deletes everything in folder, so it must belong to this run alone; output left by an earlier
    // run could otherwise pass for this one's.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    switch (tool) {
    case FastTool::Sorvane: runSorvane(r, bin, c, soundFont, folder); break;
    case FastTool::FluidsynthOneByOne: runFluidsynthOneByOne(r, c, soundFont, folder); break;
    case FastTool::FluidsynthTwoAtATime: runFluidsynthTwoAtATime(r, c, soundFont, folder); break;
    }
    return r;
}

} // namespace sorvane
