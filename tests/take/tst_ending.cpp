// How a piece ends and what becomes of a loop played on, through takes of
// the real synthesiser: the tail's and the fade's length and shape, a loop
// played a number of times and faded out. The fade and the cut themselves
// on a ramp, without one.
#include "support/EndingTakes.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "take/OutputEnding.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace sorvane;
using endingtakes::at;

Q_DECLARE_METATYPE(PieceEnding)
Q_DECLARE_METATYPE(LoopMarks)
Q_DECLARE_METATYPE(Paced)

class EndingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    EndingTakes takes_{dir_.path()};

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    // The ending on a ramp (each frame's value its index): what is kept,
    // and the fade's gain, frame by frame.
    void outputEnding_data()
    {
        QTest::addColumn<int64_t>("streamFrames");
        QTest::addColumn<int64_t>("endFrame");
        QTest::addColumn<int64_t>("fadeFrames");
        QTest::addColumn<int64_t>("cutFrom");
        QTest::addColumn<int64_t>("cutTo");
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<QList<int64_t>>("kept");    // the stream frames kept, in order
        auto range = [](int64_t from, int64_t to) {
            QList<int64_t> frames;
            for (int64_t i = from; i < to; ++i)
                frames << i;
            return frames;
        };
        QTest::newRow("nothing asked") << int64_t(5000) << int64_t(-1) << int64_t(0) << int64_t(-1) << int64_t(-1)
                                       << 1024 << range(0, 5000);
        QTest::newRow("fade only") << int64_t(5000) << int64_t(-1) << int64_t(1000) << int64_t(-1) << int64_t(-1)
                                   << 1024 << range(0, 5000);
        QTest::newRow("end inside a block") << int64_t(5000) << int64_t(3000) << int64_t(0) << int64_t(-1)
                                            << int64_t(-1) << 1024 << range(0, 3000);
        QTest::newRow("end inside a block, faded") << int64_t(5000) << int64_t(3000) << int64_t(700) << int64_t(-1)
                                                   << int64_t(-1) << 1024 << range(0, 3000);
        QTest::newRow("fade longer than the stream") << int64_t(300) << int64_t(-1) << int64_t(1000) << int64_t(-1)
                                                     << int64_t(-1) << 64 << range(0, 300);
        QTest::newRow("loop's first pass cut, across blocks")
            << int64_t(6000) << int64_t(5000) << int64_t(0) << int64_t(1000) << int64_t(3000) << 1024
            << range(0, 1000) + range(3000, 5000);
    }

    void outputEnding()
    {
        QFETCH(int64_t, streamFrames);
        QFETCH(int64_t, endFrame);
        QFETCH(int64_t, fadeFrames);
        QFETCH(int64_t, cutFrom);
        QFETCH(int64_t, cutTo);
        QFETCH(int, blockFrames);
        QFETCH(QList<int64_t>, kept);

        EndingPlan plan;
        plan.endFrame = endFrame;
        plan.fadeFrames = fadeFrames;
        plan.cutFrom = cutFrom;
        plan.cutTo = cutTo;
        // One plane (the mix alone) and three (the mix and two stems, each
        // plane's frames one after the other): every plane ends alike.
        for (const int planes : {1, 3}) {
            OutputEnding ending(plan, 2, planes);
            std::vector<std::vector<float>> out(static_cast<size_t>(planes));
            const BlockOut collect = [&](const float *samples, int frames) {
                for (int p = 0; p < planes; ++p) {
                    const float *plane = samples + size_t(p) * size_t(frames) * 2;
                    out[size_t(p)].insert(out[size_t(p)].end(), plane, plane + 2 * frames);
                }
                return true;
            };
            std::vector<float> block;
            for (int64_t first = 0; first < streamFrames; first += blockFrames) {
                block.clear();
                const int64_t end = std::min(streamFrames, first + blockFrames);
                for (int p = 0; p < planes; ++p)
                    for (int64_t i = first; i < end; ++i)
                        block.insert(block.end(), {float(i + 10000 * p), float(i + 10000 * p)});
                QVERIFY(ending.push(block.data(), int(end - first), collect));
            }
            QVERIFY(ending.finish(collect));

            const int64_t size = kept.size();
            for (int p = 0; p < planes; ++p) {
                QCOMPARE(qsizetype(out[size_t(p)].size() / 2), kept.size());
                for (int64_t i = 0; i < size; ++i) {
                    const double gain = fadeFrames > 0 ? OutputEnding::fadeGain(size - i, fadeFrames) : 1.0;
                    QCOMPARE(out[size_t(p)][size_t(2 * i + 1)], float(double(kept[i] + 10000 * p) * gain));
                }
            }
            if (fadeFrames > 0)
                QCOMPARE(out.back().back(), 0.0f);
        }
        if (fadeFrames > 0) {
            QCOMPARE(OutputEnding::fadeGain(fadeFrames + 1, fadeFrames), 1.0f);
            QCOMPARE_LT(std::fabs(OutputEnding::fadeGain(fadeFrames / 2 + 1, fadeFrames) - 0.5f), 0.01f);
        }
    }

    // The length of the file: a fixed time after the last note (never
    // before the End of Track), a fade-out within it.
    void tails_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<PieceEnding>("ending");
        QTest::addColumn<int64_t>("frames");
        // The note ends at 0.5 s.
        const QByteArray note = singleNoteMidi(69, 0.5);
        MidiWriter rest;
        const int track = rest.addTrack();
        rest.noteOn(track, 0, 0, 69);
        rest.noteOff(track, ticksFor(0.5), 0, 69);
        rest.raw(track, ticksFor(2.5), bytesOf({0xFF, 0x01, 1, 'x'}));     // its End of Track at 2.5 s
        QTest::newRow("no tail") << note << fixedTail(0) << at(0.5);
        QTest::newRow("3 s") << note << fixedTail(3) << at(3.5);
        QTest::newRow("3 s with a fade of 1 s") << note << fixedTail(3, 1) << at(3.5);
        QTest::newRow("shorter than the music's rest") << rest.bytes() << fixedTail(0.5) << at(2.5);
    }

    void tails()
    {
        QFETCH(QByteArray, midi);
        QFETCH(PieceEnding, ending);
        QFETCH(int64_t, frames);
        const Sound sound = takes_.made(midi, ending);
        QCOMPARE(sound.frames, frames);
    }

    // A fade over the end of a piece that rings out: the file as long as
    // without it, the same sound until the fade, then that sound times
    // the fade's gain, down to silence.
    void fadeOfARingingEnd()
    {
        const QByteArray midi = melodyMidi(1.6);
        const Sound plain = takes_.made(midi, PieceEnding{});
        PieceEnding faded;
        faded.fadeSeconds = 1.0;
        const Sound fade = takes_.made(midi, faded);
        QVERIFY(plain.frames > at(2.0));
        QCOMPARE(fade.frames, plain.frames);
        const int64_t fadeFrames = at(1.0);
        for (int64_t i = 0; i < fade.frames; ++i) {
            const float gain = OutputEnding::fadeGain(fade.frames - i, fadeFrames);
            for (int c = 0; c < 2; ++c)
                QCOMPARE(fade.samples[size_t(2 * i + c)], plain.samples[size_t(2 * i + c)] * gain);
        }
    }

    // A marked loop played N times and faded out as it goes on: the
    // introduction, N passes, then the fade, whichever way it was marked.
    void repeatedLoop_data()
    {
        QTest::addColumn<LoopMarks>("marks");
        QTest::newRow("controller 111") << LoopMarks::Controller111;
        QTest::newRow("controllers 116 and 117") << LoopMarks::Controllers116And117;
        QTest::newRow("markers") << LoopMarks::Markers;
        QTest::newRow("text events") << LoopMarks::TextEvents;
    }

    void repeatedLoop()
    {
        QFETCH(LoopMarks, marks);
        const Sound sound = takes_.made(loopMidi(marks), loops(LoopPlay::Repeat, 3, 1.0), FileFormat::Wav16);
        QCOMPARE(sound.frames, at(0.5) + 3 * at(1.0) + at(1.0));
        QVERIFY(takes_.notices.isEmpty());
    }

    // The fade's shape over the music that goes on: the loop played on,
    // unfaded, is the same sound until the fade and then that sound times
    // its gain; in real time the very same samples.
    void loopFadeShape_data()
    {
        QTest::addColumn<Paced>("paced");
        QTest::newRow("fast") << Paced::Fast;
        QTest::newRow("real time") << Paced::RealTime;
    }

    void loopFadeShape()
    {
        QFETCH(Paced, paced);
        if (paced == Paced::RealTime)
            REQUIRE_PRIVATE_SOUND_SERVER();
        const QByteArray midi = loopMidi(LoopMarks::Controllers116And117, true);
        const Sound fade = takes_.made(midi, loops(LoopPlay::Repeat, 2, 1.0), FileFormat::WavFloat32, paced);
        const Sound goingOn = takes_.made(midi, loops(LoopPlay::Repeat, 3));
        const int64_t frames = at(0.5) + 2 * at(1.0) + at(1.0);
        QCOMPARE(fade.frames, frames);
        QVERIFY(goingOn.frames > frames);
        for (int64_t i = 0; i < frames; ++i) {
            const float gain = OutputEnding::fadeGain(frames - i, at(1.0));
            for (int c = 0; c < 2; ++c)
                QCOMPARE(fade.samples[size_t(2 * i + c)], goingOn.samples[size_t(2 * i + c)] * gain);
        }
    }

    // A loop asked of a file that marks none: made as written (its fade
    // still the file's), and said.
    void noLoopMarked()
    {
        const QByteArray midi = loopMidi(LoopMarks::OtherText);
        PieceEnding faded;
        faded.fadeSeconds = 1.0;
        const Sound asWritten = takes_.made(midi, faded, FileFormat::Wav16);
        QVERIFY(takes_.notices.isEmpty());
        for (LoopPlay play : {LoopPlay::Repeat, LoopPlay::LoopFile}) {
            const Sound sound = takes_.made(midi, loops(play, 3, 1.0), FileFormat::Wav16);
            QCOMPARE(sound.samples, asWritten.samples);
            QCOMPARE(takes_.notices.size(), 1);
            QVERIFY2(takes_.notices.first().contains(QStringLiteral("ループの印がない")), qPrintable(takes_.notices.first()));
        }
    }
};

QTEST_GUILESS_MAIN(EndingTest)
#include "tst_ending.moc"
