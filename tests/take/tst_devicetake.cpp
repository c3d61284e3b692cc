// A take from the recording device, end to end through the private sound
// server, whose default input is the monitor of its output: the music is all
// there, and an input that does not hear it or goes away ends the take.
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundFixtures.h"
#include "support/SoundServer.h"
#include "support/TakeRun.h"
#include "support/WavAnalysis.h"

#include <QtTest>

namespace {

// The first frame of a stereo render that is not digital silence.
int64_t firstSampleOf(const WavContents &render)
{
    int64_t frame = 0;
    while (frame < render.frames() && render.samples[size_t(2 * frame)] == 0 && render.samples[size_t(2 * frame + 1)] == 0)
        ++frame;
    return frame;
}

// Where the music starts in a take from the recording device: the frame of
// the take that best matches the render's first sound, found by correlating
// 100 ms of the render (from 100 ms into the music) with the take around its
// own first sound. -1 when nothing there looks like the music.
int64_t musicStartIn(const WavContents &take, const WavContents &render)
{
    const int64_t musicFrom = firstSampleOf(render);
    const int64_t window = 4410, windowFrom = musicFrom + 4410;
    const int64_t heard = firstSoundFrame(take);
    if (heard < 0 || windowFrom + window > render.frames())
        return -1;
    double renderEnergy = 0;
    for (int64_t k = 0; k < window; ++k)
        renderEnergy += double(render.samples[size_t(2 * (windowFrom + k))]) * render.samples[size_t(2 * (windowFrom + k))];
    double best = 0;
    int64_t bestStart = -1;
    // The music may have been cut before the first sound heard, never after it.
    for (int64_t start = std::max<int64_t>(0, heard - 22050); start <= heard + 441; ++start) {
        const int64_t from = start + (windowFrom - musicFrom);
        if (from + window > take.frames())
            break;
        double product = 0, takeEnergy = 0;
        for (int64_t k = 0; k < window; ++k) {
            const double t = take.samples[size_t(2 * (from + k))];
            product += t * render.samples[size_t(2 * (windowFrom + k))];
            takeEnergy += t * t;
        }
        const double correlation = takeEnergy > 0 ? product / std::sqrt(takeEnergy * renderEnergy) : 0;
        if (correlation > best) {
            best = correlation;
            bestStart = start;
        }
    }
    return best > 0.9 ? bestStart : -1;
}

// Frames of the music's first 100 ms that the take holds as digital silence
// where the render is clearly not silent.
int musicLostAtStart(const WavContents &take, const WavContents &render, int64_t musicStart)
{
    const int64_t musicFrom = firstSampleOf(render);
    int lost = 0;
    for (int64_t k = 0; k < 4410 && musicStart + k < take.frames(); ++k) {
        const size_t r = size_t(2 * (musicFrom + k)), t = size_t(2 * (musicStart + k));
        const bool renderSounds = std::abs(render.samples[r]) > 16 || std::abs(render.samples[r + 1]) > 16;
        if (renderSounds && take.samples[t] == 0 && take.samples[t + 1] == 0)
            ++lost;
    }
    return lost;
}

// What a recording device that does not hear the music hears instead.
enum class DeafInput {
    Microphone,         // a microphone in a quiet room with a hum
    SuspendedSource,    // a source that delivers nothing
};

} // namespace

Q_DECLARE_METATYPE(DeafInput)

class DeviceTakeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // The recording device here is the monitor of the output: the take
    // holds the music from its first sound, every note of it, without gaps,
    // and the check of the input, which judges once it has heard a few
    // seconds, lets it go on.
    void deviceTakeHoldsTheMusic_data()
    {
        QTest::addColumn<QByteArray>("source");     // PULSE_SOURCE; empty: not set
        QTest::newRow("the default input") << QByteArray();
        QTest::newRow("named") << QByteArray("sorvane_loopback.monitor");
        QTest::newRow("the server's special name") << QByteArray("@DEFAULT_MONITOR@");
    }

    void deviceTakeHoldsTheMusic()
    {
        QFETCH(QByteArray, source);
        std::optional<EnvironmentOverride> named;
        if (!source.isEmpty())
            named.emplace("PULSE_SOURCE", source);
        QTemporaryDir dir;
        const QByteArray midi = melodyMidi(8.0);
        TakeRun run;
        QVERIFY2(run.record(writeFixture(dir.filePath("song.mid"), midi), dir.filePath("out.wav"), TakeSource::RecordingDevice),
                 qPrintable(run.failure()));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        // Nothing of the beginning is lost when the server mixes the new
        // stream in (PulseAudio rewinds the sink that the monitor records).
        const WavContents render = renderOffline(midi);
        const int64_t musicStart = musicStartIn(take, render);
        QVERIFY2(musicStart >= 0, "the beginning of the music is not in the take");
        QCOMPARE(musicLostAtStart(take, render, musicStart), 0);
        const double expected[] = {440.0, 523.3, 659.3, 880.0};
        for (int i = 0; i < 4; ++i) {
            const double heard = dominantFrequency(take, first + int64_t(44100 * (0.4 * i + 0.05)), 8192);
            QVERIFY2(std::abs(heard - expected[i]) < 8, qPrintable(QStringLiteral("note %1: %2 Hz").arg(i).arg(heard)));
        }
        QCOMPARE(silentRunsBetween(take, first, first + int64_t(44100 * 7.5)), 0);
        QVERIFY(take.seconds() > 8.0);
    }

    // A recording device that does not hear the music ends the take early
    // with a message that says so; what was recorded is kept.
    void inputThatDoesNotHearTheMusic_data()
    {
        QTest::addColumn<DeafInput>("input");
        QTest::addColumn<QString>("cause");
        // Of the 12 s of music, what was recorded when the check stopped the
        // take: counted in sound, not in the wall clock of a busy machine.
        QTest::addColumn<double>("withinSeconds");
        QTest::newRow("a microphone") << DeafInput::Microphone << "音楽と合いません" << 8.0;
        // PulseAudio delivers nothing from it, PipeWire silence.
        QTest::newRow("a suspended source") << DeafInput::SuspendedSource << "音が届きません|無音のままです" << 8.0;
    }

    void inputThatDoesNotHearTheMusic()
    {
        QFETCH(DeafInput, input);
        QFETCH(QString, cause);
        QFETCH(double, withinSeconds);
        const QString sink = QStringLiteral("sorvane_test_")
                             + (input == DeafInput::Microphone ? QStringLiteral("microphone") : QStringLiteral("suspended"));
        ExtraSink extra(sink);
        if (!extra.loaded())
            QSKIP("the test server cannot load a null sink");
        std::optional<Tone> hum;
        switch (input) {
        case DeafInput::Microphone:
            hum.emplace(sink, 1000.0);
            break;
        case DeafInput::SuspendedSource:
            QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), sink, QStringLiteral("1")}), 0);
            break;
        }
        QTest::qWait(300);
        EnvironmentOverride source("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(12)), dir.filePath("out.wav"),
                  TakeSource::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd(15000));
        QVERIFY(!run.complete);
        QVERIFY2(run.message.contains(QRegularExpression(cause)), qPrintable(run.message));
        QVERIFY2(run.message.contains(sink), qPrintable(run.message));
        const WavContents kept = readWav(dir.filePath("out.wav"));
        QVERIFY(kept.valid);
        QVERIFY2(kept.seconds() < withinSeconds, qPrintable(QString::number(kept.seconds())));
    }

    // The server takes the recording stream away and goes on running: the
    // take ends at once and keeps what it had.
    void captureStreamTakenAway()
    {
        const QString sink = QStringLiteral("sorvane_test_unplugged");
        std::optional<ExtraSink> extra(std::in_place, sink);
        if (!extra->loaded())
            QSKIP("the test server cannot load a null sink");
        const Tone hum(sink, 1000.0);
        EnvironmentOverride source("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), melodyMidi(20)), dir.filePath("out.wav"),
                  TakeSource::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QTest::qWait(2500);
        extra.reset();      // the device is unplugged
        QElapsedTimer ending;
        ending.start();
        QVERIFY(run.waitForEnd(10000));
        QVERIFY2(ending.elapsed() < 2000, qPrintable(QString::number(ending.elapsed())));
        QVERIFY(!run.complete);
        QVERIFY2(run.message.contains(QStringLiteral("接続が切れました")), qPrintable(run.message));
        QVERIFY(readWav(dir.filePath("out.wav")).seconds() > 0.5);
    }
};

QTEST_GUILESS_MAIN(DeviceTakeTest)
#include "tst_devicetake.moc"
