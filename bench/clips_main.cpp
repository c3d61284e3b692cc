// What clips cost (--clips 10): every 10-second clip of a piece, each a
// take of its own (the part's sequence made, its pre-roll and the
// synthesiser's run-up played to nobody, then the clip and its tail until
// silent), against the whole piece's conversion; rendered as the fast take
// renders, one after another, timed on processor time, which the machine's
// other work does not count.
//
//   sorvane_bench_clips [--soundfont SF] [--jobs N] [FILE.mid ...]
//
// Without files, a dense piece made here; with files, a row each and their
// sum, N of them at a time (default 1), each on a thread and a synthesiser
// of its own, timed on its thread's processor time. Each the best of three
// runs: the least it costs here.
#include "cli/ClipPlan.h"
#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "midi/MusicRange.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace sorvane;

namespace {

// 120 s of notes over 15 melodic channels, 40 a second, each held 0.6 s,
// a sustain pedal held for the first two seconds of every ten.
QByteArray densePiece()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 16; ++channel)
        if (channel != 9)
            writer.program(track, 0, channel, (channel * 8) % 128);
    for (int second = 0; second < 120; second += 10) {
        writer.raw(track, ticksFor(second + 0.05), bytesOf({0xB0, 64, 127}));
        writer.raw(track, ticksFor(second + 2.0), bytesOf({0xB0, 64, 0}));
    }
    for (int i = 0; i < 120 * 40; ++i) {
        const int channel = i % 16 == 9 ? 0 : i % 16;
        const int key = 36 + (i * 7) % 60;
        const int at = ticksFor(i / 40.0);
        writer.noteOn(track, at, channel, key, 90);
        writer.noteOff(track, at + ticksFor(0.6), channel, key);
    }
    return writer.bytes();
}

// This thread's: with one thread, the process's.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of making a sequence and rendering it to its end, and
// the frames rendered.
std::pair<double, int64_t> render(Synthesizer &synthesizer, const std::shared_ptr<const MidiSequence> &whole,
                                  const MusicSpan &span)
{
    const double start = processorSeconds();
    MidiRenderer renderer(synthesizer, playedMusic(whole, span, "bench.mid"));
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    while (!renderer.finished())
        renderer.renderBlock(block.data());
    return {processorSeconds() - start, renderer.framesRendered()};
}

struct PieceCost
{
    QString name;
    double musicSeconds = 0;
    double wholeSeconds = 0;    // processor time
    double clipSeconds = 0;
    size_t clips = 0;
};

PieceCost pieceCost(Synthesizer &synthesizer, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sorvane_bench_clips: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    const auto whole = parsed(file.readAll());
    PieceCost cost;
    cost.name = QFileInfo(path).completeBaseName();
    cost.musicSeconds = whole->lengthSeconds();
    render(synthesizer, whole, MusicSpan());    // its samples loaded first
    MusicSpan clips;
    clips.clipSeconds = 10;
    const std::vector<MusicSpan> planned = planClips(clips, whole->lengthSeconds());
    cost.clips = planned.size();
    cost.wholeSeconds = cost.clipSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        cost.wholeSeconds = std::min(cost.wholeSeconds, render(synthesizer, whole, MusicSpan()).first);
        double sum = 0;
        for (const MusicSpan &clip : planned)
            sum += render(synthesizer, whole, clip).first;
        cost.clipSeconds = std::min(cost.clipSeconds, sum);
    }
    return cost;
}

void printRow(const QString &name, double music, size_t clips, double whole, double clipTime)
{
    std::printf("| %s | %.0f s | %zu | %.2f s | %.2f s | %.2f× |\n", qPrintable(name), music, clips, whole, clipTime,
                clipTime / whole);
}

// Every file's clips against the whole file, jobs files at a time.
int realPieces(const SoundSettings &sound, const QStringList &paths, int jobs)
{
    std::vector<PieceCost> costs(size_t(paths.size()));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < std::max(jobs, 1); ++j)
        workers.emplace_back([&] {
            Synthesizer synthesizer(sound.soundFonts);
            for (size_t i = next++; i < costs.size(); i = next++)
                costs[i] = pieceCost(synthesizer, paths[int(i)]);
        });
    for (std::thread &worker : workers)
        worker.join();
    std::printf("%zu pieces, %s\n\n", costs.size(), Synthesizer::defaultSoundFont().constData());
    std::printf("| piece | music | clips | whole | its clips | against the whole |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    PieceCost sum;
    double lowest = 1e9, highest = 0;
    for (const PieceCost &cost : costs) {
        printRow(cost.name, cost.musicSeconds, cost.clips, cost.wholeSeconds, cost.clipSeconds);
        sum.musicSeconds += cost.musicSeconds;
        sum.clips += cost.clips;
        sum.wholeSeconds += cost.wholeSeconds;
        sum.clipSeconds += cost.clipSeconds;
        lowest = std::min(lowest, cost.clipSeconds / cost.wholeSeconds);
        highest = std::max(highest, cost.clipSeconds / cost.wholeSeconds);
    }
    printRow(QStringLiteral("**all**"), sum.musicSeconds, sum.clips, sum.wholeSeconds, sum.clipSeconds);
    std::printf("\nA piece's clips against the piece: %.2f× to %.2f×.\n", lowest, highest);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    SoundSettings sound;
    int jobs = 1;
    while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
        if (args[0] == QLatin1String("--soundfont"))
            sound.soundFonts = {args[1].toLocal8Bit()};
        else if (args[0] == QLatin1String("--jobs"))
            jobs = args[1].toInt();
        args = args.mid(2);
    }
    if (!args.isEmpty())
        return realPieces(sound, args, jobs);

    Synthesizer synthesizer(sound.soundFonts);
    const auto whole = parsed(densePiece());
    render(synthesizer, whole, MusicSpan());    // the soundfont's samples loaded first

    // The best of three: the least each costs here.
    double wholeSeconds = 1e9, clipSeconds = 1e9;
    int64_t wholeFrames = 0, clipFrames = 0;
    size_t clipCount = 0;
    MusicSpan clips;
    clips.clipSeconds = 10;
    for (int run = 0; run < 3; ++run) {
        const auto [seconds, frames] = render(synthesizer, whole, MusicSpan());
        wholeSeconds = std::min(wholeSeconds, seconds);
        wholeFrames = frames;
        double sum = 0;
        int64_t rendered = 0;
        const std::vector<MusicSpan> planned = planClips(clips, whole->lengthSeconds());
        for (const MusicSpan &clip : planned) {
            const auto [clipTime, clipRendered] = render(synthesizer, whole, clip);
            sum += clipTime;
            rendered += clipRendered;
        }
        clipSeconds = std::min(clipSeconds, sum);
        clipFrames = rendered;
        clipCount = planned.size();
    }
    const double rate = synthesizer.sampleRate();
    std::printf("%.0f s of music, %s\n\n", whole->lengthSeconds(), Synthesizer::defaultSoundFont().constData());
    std::printf("| conversion | files | audio made | processor time | against the whole |\n|---|---:|---:|---:|---:|\n");
    std::printf("| the whole piece | 1 | %.1f s | %.2f s | 1.00× |\n", wholeFrames / rate, wholeSeconds);
    std::printf("| every 10-s clip (--clips 10) | %zu | %.1f s | %.2f s | %.2f× |\n", clipCount, clipFrames / rate,
                clipSeconds, clipSeconds / wholeSeconds);
    return 0;
}
