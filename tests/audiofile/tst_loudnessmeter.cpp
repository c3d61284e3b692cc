// The loudness meter against signals whose loudness EBU Tech 3341 states: a
// 1 kHz sine at -23 dBFS in both channels is -23 LUFS; the peak and the
// clipped samples counted exactly, however the blocks are cut.
#include "audiofile/LoudnessMeter.h"

#include "core/UserError.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace sorvane;

namespace {

enum class Signal { Silence, Sine, Clipping };

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Interleaved frames: a 1 kHz sine of the given level in every channel, or
// silence; Clipping is the sine at 0 dBFS with every 1000th frame pushed to
// +1.5 and -1.0 in turn (two clipped samples each in stereo).
std::vector<float> makeSignal(Signal signal, int channels, int rate, double seconds, double levelDb)
{
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * size_t(channels), 0.0f);
    if (signal == Signal::Silence)
        return samples;
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    for (size_t i = 0; i < frames; ++i) {
        float value = float(amplitude * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
        if (signal == Signal::Clipping && i % 1000 == 500)
            value = (i / 1000) % 2 ? 1.5f : -1.0f;
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

} // namespace

Q_DECLARE_METATYPE(Signal)

class LoudnessMeterTest : public QObject
{
    Q_OBJECT

private slots:
    void measures_data()
    {
        QTest::addColumn<Signal>("signal");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("levelDb");
        QTest::addColumn<size_t>("blockFrames");
        QTest::addColumn<double>("lufs");        // minusInfinity: below the gate
        QTest::addColumn<double>("peakDb");
        QTest::addColumn<qint64>("clipped");

        QTest::newRow("silence") << Signal::Silence << 2 << 48000 << 2.0 << 0.0 << size_t(4096)
                                 << minusInfinity << minusInfinity << qint64(0);
        QTest::newRow("stereo -23 dBFS, 48 kHz") << Signal::Sine << 2 << 48000 << 5.0 << -23.0 << size_t(4096)
                                                 << -23.0 << -23.0 << qint64(0);
        QTest::newRow("stereo -23 dBFS, 44.1 kHz, odd blocks") << Signal::Sine << 2 << 44100 << 5.0 << -23.0
                                                               << size_t(997) << -23.0 << -23.0 << qint64(0);
        QTest::newRow("stereo -33 dBFS, one block") << Signal::Sine << 2 << 48000 << 5.0 << -33.0
                                                    << size_t(48000 * 5) << -33.0 << -33.0 << qint64(0);
        // One channel carries half the power of two.
        QTest::newRow("mono -20 dBFS") << Signal::Sine << 1 << 44100 << 5.0 << -20.0 << size_t(512)
                                       << -23.0 << -20.0 << qint64(0);
        QTest::newRow("shorter than one gating block") << Signal::Sine << 2 << 48000 << 0.2 << -10.0
                                                       << size_t(1024) << minusInfinity << -10.0 << qint64(0);
        // 2 s at 44.1 kHz: 88 frames pushed out, each two samples at or past full scale.
        QTest::newRow("clipping") << Signal::Clipping << 2 << 44100 << 2.0 << 0.0 << size_t(333)
                                  << 0.0 << 20.0 * std::log10(1.5) << qint64(88 * 2);
    }

    void measures()
    {
        QFETCH(Signal, signal);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(double, seconds);
        QFETCH(double, levelDb);
        QFETCH(size_t, blockFrames);
        QFETCH(double, lufs);
        QFETCH(double, peakDb);
        QFETCH(qint64, clipped);

        const std::vector<float> samples = makeSignal(signal, channels, rate, seconds, levelDb);
        LoudnessMeter meter(channels, rate);
        const size_t frames = samples.size() / size_t(channels);
        for (size_t at = 0; at < frames; at += blockFrames)
            meter.add(samples.data() + at * size_t(channels), std::min(blockFrames, frames - at));

        if (std::isinf(lufs))
            QCOMPARE(meter.integratedLoudness(), minusInfinity);
        else
            QVERIFY2(std::fabs(meter.integratedLoudness() - lufs) < 0.1,
                     qPrintable(QString::number(meter.integratedLoudness())));
        if (std::isinf(peakDb))
            QCOMPARE(meter.samplePeakDb(), minusInfinity);
        else
            QVERIFY2(std::fabs(meter.samplePeakDb() - peakDb) < 0.01, qPrintable(QString::number(meter.samplePeakDb())));
        QCOMPARE(meter.clippedSamples(), clipped);
    }

    void refusesImpossibleFormats_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("no channel") << 0 << 44100;
        QTest::newRow("no rate") << 2 << 0;
    }

    void refusesImpossibleFormats()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        try {
            LoudnessMeter meter(channels, rate);
            QFAIL("a meter was made");
        } catch (const UserError &error) {
            QVERIFY(error.message().contains(QString::number(channels)));
        }
    }
};

QTEST_GUILESS_MAIN(LoudnessMeterTest)
#include "tst_loudnessmeter.moc"
