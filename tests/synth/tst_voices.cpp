// The synthesiser's voices as the user sets them: as many notes at once as
// the polyphony allows, and the notes beyond counted.
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QtTest>

using namespace sorvane;

namespace {

// notes struck at once (spread over four channels of piano), held half a
// second, then another chord of as many.
QByteArray chordsMidi(int notes)
{
    MidiWriter writer;
    const int track = writer.addTrack();
    for (int chord = 0; chord < 2; ++chord) {
        const int on = ticksFor(0.1 + 0.6 * chord);
        const int off = ticksFor(0.6 + 0.6 * chord);
        for (int i = 0; i < notes; ++i) {
            writer.noteOn(track, on, i % 4, 36 + chord + i, 90);
            writer.noteOff(track, off, i % 4, 36 + chord + i);
        }
    }
    return writer.bytes();
}

struct Played
{
    WavContents wav;
    int64_t notesBeyond = 0;
};

Played play(Synthesizer &synthesizer, const QByteArray &midi, int polyphony)
{
    SoundSettings sound;
    sound.polyphony = polyphony;
    MidiRenderer renderer(synthesizer, parsed(midi), sound);
    Played played;
    played.wav.sampleRate = synthesizer.sampleRate();
    played.wav.channels = MidiRenderer::channels;
    std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
    while (!renderer.finished() && played.wav.seconds() < 30) {
        renderer.renderBlock(block.data());
        for (float sample : block)
            played.wav.samples.push_back(int16_t(sample * 32767));
    }
    played.notesBeyond = renderer.notesBeyondPolyphony();
    return played;
}

enum class Count { None, Some };

} // namespace

Q_DECLARE_METATYPE(Count)

class VoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { synthesizer_ = std::make_unique<Synthesizer>(); }

    void notesBeyondThePolyphony_data()
    {
        QTest::addColumn<int>("polyphony");
        QTest::addColumn<int>("notes");     // a chord
        QTest::addColumn<Count>("beyond");
        QTest::newRow("default, 24 notes") << 256 << 24 << Count::None;
        QTest::newRow("16 voices, 4 notes") << 16 << 4 << Count::None;
        QTest::newRow("16 voices, 40 notes") << 16 << 40 << Count::Some;
        QTest::newRow("64 voices, 60 notes") << 64 << 60 << Count::Some;
        QTest::newRow("4096 voices, 60 notes") << 4096 << 60 << Count::None;
    }

    void notesBeyondThePolyphony()
    {
        QFETCH(int, polyphony);
        QFETCH(int, notes);
        QFETCH(Count, beyond);
        const Played played = play(*synthesizer_, chordsMidi(notes), polyphony);
        QCOMPARE(played.notesBeyond > 0, beyond == Count::Some);
        QVERIFY(played.notesBeyond <= 2 * notes);
        // Notes cut short sound otherwise than notes that ring on.
        const Played roomy = play(*synthesizer_, chordsMidi(notes), SoundSettings::maxPolyphony);
        QCOMPARE(played.wav.samples != roomy.wav.samples, beyond == Count::Some);
    }

    // A synthesiser made with fewer voices and reset for the next take has
    // the next take's again.
    void eachTakeHasItsOwnPolyphony()
    {
        play(*synthesizer_, chordsMidi(40), 16);
        QCOMPARE(synthesizer_->polyphony(), 16);
        QCOMPARE(play(*synthesizer_, chordsMidi(40), 256).notesBeyond, 0);
        QCOMPARE(synthesizer_->polyphony(), 256);
    }

private:
    std::unique_ptr<Synthesizer> synthesizer_;
};

QTEST_GUILESS_MAIN(VoicesTest)
#include "tst_voices.moc"
