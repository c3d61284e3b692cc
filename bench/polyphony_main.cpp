// How a piece of 100,000 notes converts at the largest polyphony, 4096,
// next to the default, 256: the time taken and the peak memory, each
// polyphony in a process of its own (the kernel's peak is the process's).
// The conversion is the fast take's: the renderer driving the synthesiser
// block by block as fast as it can, the samples thrown away (writing them is
// the same work at any polyphony).
//
//   sorvane_bench_polyphony [SOUNDFONT]
#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace sorvane;

namespace {

constexpr int noteCount = 100'000;

// 100,000 notes over 16 channels, 400 a second, each held 0.75 s: some 300
// at once, beyond 256 voices and well within 4096.
QByteArray manyNotes()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 16; ++channel)
        if (channel != 9)
            writer.program(track, 0, channel, (channel * 8) % 128);
    for (int i = 0; i < noteCount; ++i) {
        const int channel = i % 16;
        const int key = 36 + (i * 7) % 60;
        const int at = ticksFor(i / 400.0);
        writer.noteOn(track, at, channel, key, 60 + i % 60);
        writer.noteOff(track, at + ticksFor(0.75), channel, key);
    }
    return writer.bytes();
}

double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One conversion in this process: prints "seconds music peak stolen processor".
int convertOnce(int polyphony, const QByteArray &soundFont)
{
    SoundSettings sound;
    sound.polyphony = polyphony;
    if (!soundFont.isEmpty())
        sound.soundFonts = {soundFont};
    Synthesizer synthesizer(sound.soundFonts);
    const auto sequence = parsed(manyNotes());
    const auto start = std::chrono::steady_clock::now();
    const double processorAtStart = processorSeconds();
    MidiRenderer renderer(synthesizer, sequence, sound);
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    while (!renderer.finished())
        renderer.renderBlock(block.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %.3f %.1f %lld %.3f\n", seconds, double(renderer.framesRendered()) / synthesizer.sampleRate(),
                peakMegabytes(), static_cast<long long>(renderer.notesBeyondPolyphony()),
                processorSeconds() - processorAtStart);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--one"))
        return convertOnce(args[2].toInt(), args.size() > 3 ? args[3].toLocal8Bit() : QByteArray());

    const QString soundFont = args.size() > 1 ? args[1] : QString::fromLocal8Bit(Synthesizer::defaultSoundFont());
    struct Row { int polyphony; double seconds, music, peak; long long stolen; double processor; };
    std::vector<Row> rows;
    for (int polyphony : {SoundSettings::defaultPolyphony, SoundSettings::maxPolyphony}) {
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--one"), QString::number(polyphony), soundFont});
        if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
            std::fprintf(stderr, "polyphony %d: %s\n", polyphony, child.readAllStandardError().constData());
            return 1;
        }
        Row row{polyphony, 0, 0, 0, 0, 0};
        std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lld %lf", &row.seconds, &row.music,
                    &row.peak, &row.stolen, &row.processor);
        rows.push_back(row);
    }
    std::printf("%d notes, %.0f s of music, %s\n\n", noteCount, rows[0].music, qPrintable(soundFont));
    std::printf("| polyphony | conversion | processor time | faster than real time (processor) | peak memory | notes that stole a voice |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    for (const Row &row : rows)
        std::printf("| %d | %.1f s | %.1f s | %.1f× | %.0f MB | %lld |\n", row.polyphony, row.seconds, row.processor,
                    row.music / row.processor, row.peak, row.stolen);
    const double ratio = rows[1].peak / rows[0].peak;
    std::printf("\nmemory at %d: %.2f× that at %d (target: within 2×): %s\n", rows[1].polyphony, ratio,
                rows[0].polyphony, ratio <= 2.0 ? "met" : "NOT met");
    // Judged on processor time: on a shared machine the clock also counts
    // the others' work.
    std::printf("speed at %d: %.1f× real time (target: faster than real time): %s\n", rows[1].polyphony,
                rows[1].music / rows[1].processor, rows[1].music > rows[1].processor ? "met" : "NOT met");
    return ratio <= 2.0 && rows[1].music > rows[1].processor ? 0 : 1;
}
