// What each interpolation costs (音質, --interpolation): the same dense piece
// rendered with each method, in this process one after another, as the fast
// take renders (the renderer driving the synthesiser block by block, the
// samples thrown away), timed on processor time, which the machine's other
// work does not count.
//
//   sorvane_bench_interpolation [SOUNDFONT]
#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <sys/resource.h>

using namespace sorvane;

namespace {

// 60 s of notes over 15 melodic channels, 40 a second, each held 0.6 s:
// some 24 voices of pitched samples at once, where interpolation works.
QByteArray densePiece()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int channel = 0; channel < 16; ++channel)
        if (channel != 9)
            writer.program(track, 0, channel, (channel * 8) % 128);
    for (int i = 0; i < 60 * 40; ++i) {
        const int channel = i % 16 == 9 ? 0 : i % 16;
        const int key = 36 + (i * 7) % 60;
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
                                     Interpolation method)
{
    SoundSettings sound;
    sound.interpolation = method;
    const double start = processorSeconds();
    MidiRenderer renderer(synthesizer, sequence, sound);
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    while (!renderer.finished())
        renderer.renderBlock(block.data());
    return {processorSeconds() - start, double(renderer.framesRendered()) / synthesizer.sampleRate()};
}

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
    const struct { Interpolation method; const char *word; } methods[] = {
        {Interpolation::None, "none"}, {Interpolation::Linear, "linear"},
        {Interpolation::FourthOrder, "4th (default)"}, {Interpolation::SeventhOrder, "7th"}};
    renderWith(synthesizer, sequence, Interpolation::FourthOrder);     // the soundfont's samples loaded first
    double standard = 0;
    std::vector<std::pair<const char *, double>> rows;
    double music = 0;
    for (const auto &each : methods) {
        // The best of three: the least the method can cost here.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto [seconds, length] = renderWith(synthesizer, sequence, each.method);
            best = std::min(best, seconds);
            music = length;
        }
        if (each.method == Interpolation::FourthOrder)
            standard = best;
        rows.emplace_back(each.word, best);
    }
    std::printf("%.0f s of music, %s\n\n", music, Synthesizer::defaultSoundFont().constData());
    std::printf("| interpolation | processor time | faster than real time | against 4th |\n|---|---:|---:|---:|\n");
    for (const auto &[word, seconds] : rows)
        std::printf("| %s | %.2f s | %.0f× | %.2f× |\n", word, seconds, music / seconds, seconds / standard);
    return 0;
}
