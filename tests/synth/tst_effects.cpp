// The synthesiser's reverb and chorus as the user sets them: a tail that
// rings on or stops, a chorus that colours the sound or not, and the
// defaults that leave FluidSynth's sound as it was.
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "synth/Synthesizer.h"

#include <QtTest>

#include <cmath>

using namespace sorvane;

namespace {

// A snare stroke sent fully to the reverb and the chorus: what rings after
// it is the reverb's.
QByteArray strokeMidi()
{
    MidiWriter writer;
    const int track = writer.addTrack();
    writer.raw(track, 0, bytesOf({0xB9, 91, 127}));
    writer.raw(track, 0, bytesOf({0xB9, 93, 127}));
    writer.noteOn(track, ticksFor(0.05), 9, 38, 120);
    writer.noteOff(track, ticksFor(0.1), 9, 38);
    writer.raw(track, ticksFor(1.5), bytesOf({0xB9, 91, 127}));     // the file lasts 1.5 s
    return writer.bytes();
}

// The loudness (RMS, full scale 1) of the render between two times; what
// the render does not reach is silence.
double loudnessBetween(const WavContents &wav, double from, double to)
{
    double sum = 0;
    int64_t count = 0;
    for (int64_t frame = int64_t(from * wav.sampleRate); frame < int64_t(to * wav.sampleRate); ++frame, ++count)
        for (int channel = 0; channel < wav.channels; ++channel) {
            const size_t at = size_t(frame * wav.channels + channel);
            const double sample = at < wav.samples.size() ? wav.samples[at] / 32768.0 : 0.0;
            sum += sample * sample;
        }
    return count ? std::sqrt(sum / double(count * wav.channels)) : 0.0;
}

enum class Tail { None, Quiet, Loud };

SoundSettings effects(bool reverb, double reverbAmount, bool chorus, double chorusAmount)
{
    SoundSettings sound;
    sound.reverb = reverb;
    sound.reverbAmount = reverbAmount;
    sound.chorus = chorus;
    sound.chorusAmount = chorusAmount;
    return sound;
}

} // namespace

Q_DECLARE_METATYPE(Tail)
Q_DECLARE_METATYPE(SoundSettings)

class EffectsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { synthesizer_ = std::make_unique<Synthesizer>(); }

    // A quarter of a second after the stroke the snare itself has died
    // away: only the reverb is left.
    void reverbTail_data()
    {
        QTest::addColumn<SoundSettings>("sound");
        QTest::addColumn<Tail>("tail");
        QTest::newRow("default") << SoundSettings() << Tail::Loud;
        QTest::newRow("off") << effects(false, 0.9, true, 0.5) << Tail::None;
        QTest::newRow("0.2") << effects(true, 0.2, true, 0.5) << Tail::Quiet;
        QTest::newRow("1.0") << effects(true, 1.0, true, 0.5) << Tail::Loud;
        QTest::newRow("off with the chorus off") << effects(false, 0.9, false, 0.5) << Tail::None;
    }

    void reverbTail()
    {
        QFETCH(SoundSettings, sound);
        QFETCH(Tail, tail);
        const double defaultTail = loudnessBetween(renderOffline(*synthesizer_, parsed(strokeMidi()), 30), 0.3, 0.6);
        const double measured = loudnessBetween(renderOffline(*synthesizer_, parsed(strokeMidi()), 30, sound), 0.3, 0.6);
        const QString shown = QStringLiteral("tail %1, default %2").arg(measured).arg(defaultTail);
        QVERIFY2(defaultTail > 2e-4, qPrintable(shown));
        switch (tail) {
        case Tail::None: QVERIFY2(measured < defaultTail / 100, qPrintable(shown)); break;
        case Tail::Quiet: QVERIFY2(measured > defaultTail / 100 && measured < defaultTail * 0.5, qPrintable(shown)); break;
        case Tail::Loud: QVERIFY2(measured >= defaultTail * 0.99, qPrintable(shown)); break;
        }
    }

    // The chorus changes the stroke itself; off, or at another amount, the
    // sound is another; at the default it is FluidSynth's, sample for sample.
    void chorus_data()
    {
        QTest::addColumn<SoundSettings>("sound");
        QTest::addColumn<bool>("asDefault");
        QTest::newRow("the default amount") << effects(true, 0.9, true, SoundSettings::defaultChorusAmount) << true;
        QTest::newRow("off") << effects(true, 0.9, false, 0.5) << false;
        QTest::newRow("1.0") << effects(true, 0.9, true, 1.0) << false;
        QTest::newRow("0.1") << effects(true, 0.9, true, 0.1) << false;
    }

    void chorus()
    {
        QFETCH(SoundSettings, sound);
        QFETCH(bool, asDefault);
        const WavContents plain = renderOffline(*synthesizer_, parsed(strokeMidi()), 30);
        const WavContents played = renderOffline(*synthesizer_, parsed(strokeMidi()), 30, sound);
        QCOMPARE(played.samples == plain.samples, asDefault);
    }

    // The defaults set nothing: the render is that of a synthesiser whose
    // settings FluidSynth chose alone (the one made with the soundfont).
    void defaultsAreFluidSynths()
    {
        Synthesizer fresh;
        const WavContents asMade = renderOffline(fresh, parsed(strokeMidi()), 30);
        QCOMPARE(renderOffline(*synthesizer_, parsed(strokeMidi()), 30, SoundSettings()).samples, asMade.samples);
    }

private:
    std::unique_ptr<Synthesizer> synthesizer_;
};

QTEST_GUILESS_MAIN(EffectsTest)
#include "tst_effects.moc"
