// The renderer, offline: every event at its own frame, a tail that ends, and
// a synthesiser that is reset between takes renders as a new one.
#include "midi/MidiFile.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SlotMelody.h"
#include "synth/MidiRenderer.h"
#include "synth/Synthesizer.h"

#include <QtTest>

using namespace sorvane;

using namespace SlotMelody;

namespace {

// Everything the renderer gives until it reports the end.
WavContents render(Synthesizer &synthesizer, std::shared_ptr<const MidiSequence> sequence)
{
    return renderOffline(synthesizer, std::move(sequence), 120);
}

} // namespace

class MidiRendererTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        synthesizer_ = std::make_unique<Synthesizer>();
    }

    void manyTracksAllPlay()
    {
        constexpr int tracks = 200;
        constexpr int ticks = 30;   // 0.15 s a track
        QByteArray file = midiHeader(1, tracks, division);
        QList<int> expected;
        for (int i = 0; i < tracks; ++i) {
            const int note = i % 2 ? 67 : 60;
            expected.append(note);
            file += TrackBytes().at(0, {0xC0, ocarina}).at(quint32(i * ticks), {0x90, note, 100})
                        .at(ticks * 4 / 5, {0x80, note, 64}).end().chunk();
        }
        QCOMPARE(notesHeard(render(*synthesizer_, parsed(file)), tracks, 0.15), expected);
    }

    // Each event is sent at its own frame, not at the block it falls in:
    // the synthesiser's 64-frame step is the only rounding.
    void eventsSoundAtTheirFrame()
    {
        const QByteArray file = midiHeader(0, 1, division)
                                + TrackBytes().at(102, {0x99, 38, 127}).at(50, {0x89, 38, 64}).end().chunk();
        const auto sequence = parsed(file);
        constexpr int64_t frame = 22491;    // 102 ticks of 5 ms
        QCOMPARE(sequence->events.front().frame, frame);
        const int64_t onset = firstSoundFrame(render(*synthesizer_, sequence), 16);
        QVERIFY2(onset >= frame && onset < frame + 64 + 64, qPrintable(QString::number(onset)));
    }

    void tailEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");     // seconds rendered when finished

        const double block = double(MidiRenderer::blockFrames) / MidiSequence::defaultSampleRate;
        QTest::newRow("a note dies away after its release") << singleNoteMidi(69, 0.5) << 0.65 << 3.0;
        QTest::newRow("a note never released is cut 10 s after the last event") << endlessNoteMidi() << 10.0 << 10.0 + block;
        QTest::newRow("a tempo map alone lasts until its End of Track") << silentMidi() << 0.5 << 0.5 + block;
        QTest::newRow("silence before the last event does not count")
            << midiHeader(0, 1, division)
                   + TrackBytes().at(0, {0xC0, ocarina}).at(0, {0x90, 60, 100}).at(50, {0x80, 60, 64})
                         .at(550, {0x90, 64, 100}).at(40, {0x80, 64, 64}).end().chunk()
            << 3.3 << 6.0;
    }

    void tailEnds()
    {
        QFETCH(QByteArray, file);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);

        const double seconds = render(*synthesizer_, parsed(file)).seconds();
        QVERIFY2(seconds >= atLeast && seconds <= atMost, qPrintable(QString::number(seconds)));
    }

    // A synthesiser left in any state by a take and then reset renders the
    // next take exactly as a new one does.
    void resetMatchesNewSynthesizer_data()
    {
        QTest::addColumn<QByteArray>("before");

        QTest::newRow("notes held by the pedal, in reverb and chorus")
            << midiHeader(0, 1, division)
                   + TrackBytes().at(0, {0xC0, 48}).at(0, {0xB0, 91, 127}).at(0, {0xB0, 93, 127}).at(0, {0xB0, 64, 127})
                         .at(0, {0x90, 60, 100}).at(0, {64, 100}).at(0, {67, 100}).at(10, {0x80, 60, 0}).at(0, {64, 0})
                         .at(0, {0x99, 49, 127}).end(2000).chunk();
        QTest::newRow("programs, controllers, bend and the drum channel changed")
            << midiHeader(0, 1, division)
                   + TrackBytes().at(0, {0xC0, 19}).at(0, {0xB0, 7, 20}).at(0, {0xB0, 10, 0}).at(0, {0xB0, 1, 127})
                         .at(0, {0xB0, 101, 0}).at(0, {0xB0, 100, 0}).at(0, {0xB0, 6, 12}).at(0, {0xE0, 0, 0x60})
                         .at(0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B, 0xF7})
                         .at(0, {0xC9, 40}).at(0, {0x99, 38, 127}).end(2000).chunk();
        QTest::newRow("a tuning defined by a tuning message")
            << midiHeader(0, 1, division)
                   + TrackBytes().at(0, {0xF0, 0x0B, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 71, 0x00, 0x00, 0xF7})
                         .at(0, {0x90, 69, 100}).end(2000).chunk();
    }

    void resetMatchesNewSynthesizer()
    {
        QFETCH(QByteArray, before);

        // Plays on both channels the file before touched, and selects tuning
        // program 0 of bank 0 on channel 0.
        const auto next = parsed(midiHeader(0, 1, division)
                                 + TrackBytes()
                                       .at(0, {0xB0, 101, 0}).at(0, {0xB0, 100, 3}).at(0, {0xB0, 6, 0})
                                       .at(0, {0xB0, 101, 0}).at(0, {0xB0, 100, 4}).at(0, {0xB0, 6, 0})
                                       .at(0, {0x90, 69, 100}).at(0, {0x99, 38, 100}).at(100, {0x80, 69, 64})
                                       .end().chunk());

        Synthesizer used;
        {
            MidiRenderer renderer(used, parsed(before));
            std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
            for (int i = 0; i < 20; ++i)
                renderer.renderBlock(block.data());
            // Off the synthesiser's 64-frame step.
            std::vector<float> left(1000), right(1000);
            used.render(left.data(), right.data(), 1000);
        }
        const WavContents afterReset = render(used, next);
        Synthesizer fresh;
        const WavContents fromNew = render(fresh, next);

        QVERIFY(lastSoundFrame(fromNew) > 0);
        QCOMPARE(afterReset.frames(), fromNew.frames());
        const auto mismatch = std::mismatch(afterReset.samples.begin(), afterReset.samples.end(), fromNew.samples.begin());
        QVERIFY2(mismatch.first == afterReset.samples.end(),
                 qPrintable(QStringLiteral("first difference at frame %1")
                                .arg((mismatch.first - afterReset.samples.begin()) / 2)));
    }

    // A run of events at one instant (millions, in some files) is given up
    // between two of them once a stop is asked: the block is not rendered;
    // without the stop it is.
    void stopsInsideARunOfEvents()
    {
        auto sequence = std::make_shared<MidiSequence>();
        for (int i = 0; i < 20000; ++i)
            sequence->events.push_back(MidiEvent{0, uint8_t(0x90 | (i % 16)), uint8_t(i % 128), 100, 0});
        Synthesizer synthesizer;
        std::vector<float> block(size_t(MidiRenderer::blockFrames * MidiRenderer::channels));
        MidiRenderer renderer(synthesizer, sequence);
        std::atomic<bool> stop{true};
        renderer.renderBlock(block.data(), &stop);
        QCOMPARE(renderer.framesRendered(), int64_t(0));
        QVERIFY(!renderer.finished());
        stop = false;
        renderer.renderBlock(block.data(), &stop);
        QCOMPARE(renderer.framesRendered(), int64_t(MidiRenderer::blockFrames));
    }

private:
    std::unique_ptr<Synthesizer> synthesizer_;     // shared by the tests, as by the program's takes
};

QTEST_GUILESS_MAIN(MidiRendererTest)
#include "tst_midirenderer.moc"
