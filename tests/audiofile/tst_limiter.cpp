// The look-ahead true-peak limiter on made signals, its output measured by
// libebur128's own 4x-oversampled true peak: a sound under the ceiling is
// untouched, bit for bit; one over it is held at the ceiling, peaks between
// samples included, with no overshoot at a sudden step; the gain rises
// back slowly, is unity again after the release, and comes down only just
// before the peak, smoothly.
#include "audiofile/AudioFileWriter.h"
#include "audiofile/LimiterCurve.h"
#include "audiofile/LoudnessLimiting.h"
#include "audiofile/LoudnessMeter.h"
#include "audiofile/TruePeakBlocks.h"

#include <QTemporaryFile>
#include <QtTest>

#include <ebur128.h>

#include <cmath>
#include <vector>

using namespace sorvane;

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr double ceilingDb = -1.0;

// A sine of frequency (Hz) and phase (degrees) at levelDb, from frame
// `from` to frame `to` of a sound of `frames` frames, over a quiet 440 Hz
// sine at quietDb (none when quietDb is below -200).
struct Burst
{
    double frequency;
    double phaseDegrees;
    double levelDb;
    double fromSeconds;
    double toSeconds;
};

} // namespace

Q_DECLARE_METATYPE(Burst)

namespace {

std::vector<float> makeSound(double seconds, double quietDb, const Burst &burst)
{
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * channels, 0.0f);
    const double quiet = quietDb < -200 ? 0.0 : std::pow(10.0, quietDb / 20.0);
    const double loud = std::pow(10.0, burst.levelDb / 20.0);
    const size_t from = size_t(burst.fromSeconds * rate), to = size_t(burst.toSeconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        double value = quiet * std::sin(2 * M_PI * 440.0 * double(i) / rate);
        if (i >= from && i < to)
            value += loud * std::sin(2 * M_PI * burst.frequency * double(i - from) / rate
                                     + burst.phaseDegrees * M_PI / 180.0);
        for (int c = 0; c < channels; ++c)
            samples[i * channels + size_t(c)] = float(value * (c == 0 ? 1.0 : 0.9));
    }
    return samples;
}

// libebur128's true peak of the frames [first, last), the highest channel's, in dBTP.
double truePeakDb(const std::vector<float> &samples, size_t first, size_t last)
{
    ebur128_state *state = ebur128_init(channels, rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data() + first * channels, last - first);
    double highest = 0;
    for (unsigned c = 0; c < channels; ++c) {
        double peak = 0;
        ebur128_true_peak(state, c, &peak);
        highest = std::max(highest, peak);
    }
    ebur128_destroy(&state);
    return 20 * std::log10(highest);
}

LimiterCurve curveOf(const std::vector<float> &samples, double gainDb)
{
    TruePeakBlocks peaks(channels);
    // Fed in uneven pieces, as files are read.
    size_t frame = 0;
    const size_t frames = samples.size() / channels;
    for (size_t piece = 1000; frame < frames; piece = piece * 7 % 9000 + 1) {
        const size_t count = std::min(piece, frames - frame);
        peaks.add(samples.data() + frame * channels, count);
        frame += count;
    }
    peaks.finish();
    return LimiterCurve(peaks.peaks(), TruePeakBlocks::blockFrames, gainDb, ceilingDb, rate);
}

} // namespace

class LimiterTest : public QObject
{
    Q_OBJECT

private slots:
    void limiting_data()
    {
        QTest::addColumn<double>("quietDb");
        QTest::addColumn<Burst>("burst");
        QTest::addColumn<double>("gainDb");
        QTest::addColumn<bool>("limits");
        QTest::newRow("steady sine under the ceiling")
            << -300.0 << Burst{1000, 0, -6, 0.0, 2.0} << 4.5 << false;
        QTest::newRow("quiet music with a burst over the ceiling")
            << -30.0 << Burst{1000, 0, -3, 1.0, 1.3} << 10.0 << true;
        // At a quarter of the rate and 45 degrees every sample is 3 dB under
        // the sine's peak, which lies between them.
        QTest::newRow("peaks between the samples")
            << -300.0 << Burst{rate / 4.0, 45, -3, 0.5, 1.5} << 4.0 << true;
        QTest::newRow("sudden step from silence")
            << -300.0 << Burst{1000, 90, 0, 0.5, 1.0} << 12.0 << true;
        QTest::newRow("sudden step over quiet music")
            << -36.0 << Burst{3000, 90, -6, 0.75, 0.8} << 18.0 << true;
    }

    // Where the gain would lift the true peak over the ceiling the output's
    // true peak is at the ceiling, no higher, however sudden the rise;
    // elsewhere the sound is scaled by the gain alone.
    void limiting()
    {
        QFETCH(double, quietDb);
        QFETCH(Burst, burst);
        QFETCH(double, gainDb);
        QFETCH(bool, limits);
        const std::vector<float> input = makeSound(3.5, quietDb, burst);
        const LimiterCurve curve = curveOf(input, gainDb);
        std::vector<float> output = input;
        curve.apply(output.data(), int64_t(output.size() / channels), channels, 0, std::pow(10.0, gainDb / 20.0));
        const size_t frames = output.size() / channels;

        const double outputPeakDb = truePeakDb(output, 0, frames);
        QVERIFY2(outputPeakDb <= ceilingDb + 0.02, qPrintable(QString::number(outputPeakDb)));
        if (!limits) {
            QCOMPARE(curve.deepestDb(), 0.0);
            for (size_t i = 0; i < frames; i += 97)
                QCOMPARE(curve.gainAt(int64_t(i)), 1.0);
            return;
        }
        // Held at the ceiling, not far under it.
        QVERIFY2(outputPeakDb >= ceilingDb - 0.2, qPrintable(QString::number(outputPeakDb)));
        const double inputPeakDb = truePeakDb(input, 0, frames);
        QVERIFY2(std::fabs(curve.deepestDb() - (inputPeakDb + gainDb - ceilingDb)) <= 0.5,
                 qPrintable(QStringLiteral("%1 dB limited, %2 dBTP in").arg(curve.deepestDb()).arg(inputPeakDb)));
        // Untouched until the look-ahead before the burst (10 ms)...
        const int64_t from = int64_t(burst.fromSeconds * rate), to = int64_t(burst.toSeconds * rate);
        for (int64_t i = 0; i < from - rate / 100; i += 7)
            QCOMPARE(curve.gainAt(i), 1.0);
        QVERIFY(curve.gainAt(from) < 1.0);
        // ...released slowly, no pumping: 20 ms after the burst still more
        // than half as deep...
        const double afterDb = -20 * std::log10(curve.gainAt(to + rate / 50));
        QVERIFY2(afterDb >= curve.deepestDb() / 2, qPrintable(QStringLiteral("%1 dB of %2").arg(afterDb).arg(curve.deepestDb())));
        // ...a few hundredths of a dB under unity a second after it, and
        // unity again, exactly, once the release is over.
        QVERIFY2(curve.gainAt(to + rate) >= std::pow(10.0, -0.05 / 20.0),
                 qPrintable(QString::number(curve.gainAt(to + rate))));
        for (int64_t i = to + rate * 16 / 10; i < int64_t(frames); i += 7)
            QCOMPARE(curve.gainAt(i), 1.0);
    }

    // The gain moves smoothly: from one frame to the next by no more than
    // a full fall spread over the look-ahead would, so that no step of it
    // clicks.
    void gainIsSmooth_data()
    {
        QTest::addColumn<double>("burstSeconds");
        QTest::newRow("a tenth of a second") << 0.1;
        QTest::newRow("a click of 2 ms") << 0.002;
    }

    void gainIsSmooth()
    {
        QFETCH(double, burstSeconds);
        const std::vector<float> input = makeSound(1.0, -300.0, Burst{1000, 90, 0, 0.5, 0.5 + burstSeconds});
        const LimiterCurve curve = curveOf(input, 20.0);
        const double depth = 1.0 - std::pow(10.0, -curve.deepestDb() / 20.0);
        double steepest = 0;
        for (int64_t i = 1; i < rate; ++i)
            steepest = std::max(steepest, std::fabs(curve.gainAt(i) - curve.gainAt(i - 1)));
        // The look-ahead is about 5 ms: 240 frames; its S-curve is at most
        // twice as steep as a straight fall.
        QVERIFY2(steepest <= 2.0 * depth / 200.0, qPrintable(QString::number(steepest)));
    }

    // The passes over the recording give up between two chunks once stop
    // is set, and say so; unset, the recording reaches its target, even
    // from a first guess that overshoots it (a loudness said 10 dB under
    // what it is).
    void limitedToTarget_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<double>("misjudgedDb");
        QTest::newRow("stopped") << true << 0.0;
        QTest::newRow("reaches the target") << false << 0.0;
        QTest::newRow("from a guess past the target") << false << -10.0;
    }

    void limitedToTarget()
    {
        QFETCH(bool, stopped);
        QFETCH(double, misjudgedDb);
        QTemporaryFile recording;
        QVERIFY(recording.open());
        const std::vector<float> sound = makeSound(3.0, -20.0, Burst{1000, 0, -3, 1.0, 1.05});
        const int64_t frames = int64_t(sound.size() / channels);
        {
            AudioFileOpening opening = AudioFileWriter::open(recording.handle(), FileFormat::WavFloat32, rate, channels, frames);
            QVERIFY(opening.writer);
            QCOMPARE(opening.writer->write(sound.data(), int(frames)), QString());
            QCOMPARE(opening.writer->close(), QString());
        }
        SoundSettings settings;
        settings.normalize = true;
        settings.loudnessTarget = -14.0;
        LoudnessMeter meter(channels, rate);
        meter.add(sound.data(), size_t(frames));
        NormalizedTake unlimited = normalizingGain(std::pow(10.0, meter.samplePeakDb() / 20.0),
                                                   meter.integratedLoudness() + misjudgedDb, settings);
        QVERIFY(unlimited.heldByCeiling);
        const std::atomic<bool> stop{stopped};
        const NormalizedTake made = limitToTarget({recording.handle()}, true, unlimited, settings, &stop);
        if (stopped) {
            QCOMPARE(made.problem, QStringLiteral("中止しました"));
            return;
        }
        QCOMPARE(made.problem, QString());
        QVERIFY(made.limiter);
        QVERIFY(made.limitedDb > 3.0);
        QVERIFY(!made.heldByCeiling);
        QVERIFY2(std::fabs(made.loudness + 14.0) <= 0.1, qPrintable(QString::number(made.loudness)));
    }
};

QTEST_GUILESS_MAIN(LimiterTest)
#include "tst_limiter.moc"
