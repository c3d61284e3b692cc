// What the parts cost (パート: --mute, --solo, --gain, --program, --drum-kit,
// --transpose): the same dense piece rendered as written and with each
// change, in this process one after another, as the fast take renders (the
// renderer driving the synthesiser block by block, the samples thrown away),
// timed on processor time, which the machine's other work does not count. A
// mix of the channels apart costs what the stems' separate channels cost;
// rewriting events costs next to nothing.
//
//   sorvane_bench_parts [SOUNDFONT]
#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace sorvane;

namespace {

// 60 s of notes over 15 melodic channels and drums, 40 a second, each held
// 0.6 s.
QByteArray densePiece()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 16; ++channel)
        if (channel != 9)
            writer.program(track, 0, channel, (channel * 8) % 128);
    for (int i = 0; i < 60 * 40; ++i) {
        const int channel = i % 16;
        const int key = channel == 9 ? 35 + i % 12 : 36 + (i * 7) % 60;
        const int at = ticksFor(i / 40.0);
        writer.noteOn(track, at, channel, key, 90);
        writer.noteOff(track, at + ticksFor(0.6), channel, key);
    }
    return writer.bytes();
}

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of one render, and the music's length.
std::pair<double, double> renderWith(Synthesizer &synthesizer, const std::shared_ptr<const MidiSequence> &sequence,
                                     const SoundSettings &sound, uint16_t stems)
{
    const double start = processorSeconds();
    MidiRenderer renderer(synthesizer, sequence, sound, stems);
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels * renderer.planes()));
    while (!renderer.finished())
        renderer.renderBlock(block.data());
    return {processorSeconds() - start, double(renderer.framesRendered()) / synthesizer.sampleRate()};
}

struct Change
{
    const char *options;
    std::function<void(PieceParts &)> apply;
    uint16_t stems = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SoundSettings sound;
    if (args.size() > 1)
        sound.soundFonts = {args[1].toLocal8Bit()};
    Synthesizer synthesizer(sound.soundFonts);
    const auto sequence = parsed(densePiece());
    const Change changes[] = {
        {"(as written)", [](PieceParts &) {}},
        {"--transpose 5", [](PieceParts &p) { p.transpose = 5; }},
        {"--program 1=40 --drum-kit 25", [](PieceParts &p) { p.program[0] = 40; p.drumKit = 25; }},
        {"--gain 1=-6", [](PieceParts &p) { p.gainDb[0] = -6; }},
        {"--mute 2", [](PieceParts &p) { p.muted = 1u << 1; }},
        {"--solo 1,10", [](PieceParts &p) { p.solo = 1u << 0 | 1u << 9; }},
        {"--stems (for comparison)", [](PieceParts &) {}, 0xFFFF},
    };
    renderWith(synthesizer, sequence, sound, 0);     // the soundfont's samples loaded first
    double standard = 0;
    double music = 0;
    std::vector<std::pair<const char *, double>> rows;
    for (const Change &change : changes) {
        SoundSettings changed = sound;
        change.apply(changed.parts);
        // The best of three: the least the change can cost here.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto [seconds, length] = renderWith(synthesizer, sequence, changed, change.stems);
            best = std::min(best, seconds);
            music = length;
        }
        if (standard == 0)
            standard = best;
        rows.emplace_back(change.options, best);
    }
    std::printf("%.0f s of music, %s\n\n", music,
                sound.soundFonts.isEmpty() ? Synthesizer::defaultSoundFont().constData() : sound.soundFonts[0].constData());
    std::printf("| parts | processor time | faster than real time | against as written |\n|---|---:|---:|---:|\n");
    for (const auto &[options, seconds] : rows)
        std::printf("| `%s` | %.2f s | %.0f× | %.2f× |\n", options, seconds, music / seconds, seconds / standard);
    return 0;
}
