// What clips cost (--clips 10): every 10-second clip of a dense piece, each
// a take of its own (the part's sequence made, its pre-roll and the
// synthesiser's run-up played to nobody, then the clip and its tail until
// silent), against the whole piece's conversion; rendered as the fast take
// renders, one after another in this process, timed on processor time,
// which the machine's other work does not count.
//
//   sorvane_bench_clips [SOUNDFONT]
#include "cli/ClipPlan.h"
#include "core/SoundSettings.h"
#include "midi/MidiFile.h"
#include "midi/MusicRange.h"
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

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SoundSettings sound;
    if (args.size() > 1)
        sound.soundFonts = {args[1].toLocal8Bit()};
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
