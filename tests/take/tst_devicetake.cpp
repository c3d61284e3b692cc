// A take from the recording device, end to end through the private sound
// server, whose default input is the monitor of its output: the music is all
// there, and an input that does not hear it (silence, a hum, noise, another
// piece) or goes away ends the take.
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/MonitorWitness.h"
#include "support/MusicGaps.h"
#include "support/OfflineRender.h"
#include "support/SoundFixtures.h"
#include "support/SoundServer.h"
#include "support/TakeRequests.h"
#include "support/TakeRun.h"
#include "support/WavAnalysis.h"

#include "take/Takes.h"

#include <QtTest>
#include <optional>

using namespace sorvane;

namespace {

// What a recording device that does not hear the music hears instead.
enum class DeafInput {
    Microphone,         // a microphone in a quiet room with a hum
    SuspendedSource,    // a source that delivers nothing
    PinkNoise,          // a microphone in a room, at -40 dBFS
    AnotherPiece,       // another program playing
};

// The music of a take.
enum class Piece {
    Melody,             // flute notes and rests
    Dense,              // strings, piano and bass without a rest: its loudness hardly moves
};

QByteArray midiOf(Piece piece, double seconds)
{
    return piece == Piece::Melody ? melodyMidi(seconds) : denseMusicMidi(seconds);
}

// What the independent recording of the source holds where the take lost
// 400 frames at 1 s into the music (or one frame early on).
enum class Witnessed {
    SameGap,            // the server never delivered them
    SameGapAFrameLater, // the same, its resampler at another phase
    NoGap,              // the server delivered them: the take lost them
    ShorterGap,         // the server dropped some, the take lost more
    GapElsewhere,       // the server dropped others, half a second later
    NoWitness,          // parecord could not record
    NoGapOfOneFrame,    // the take lost a single frame early on, the server none
};

// The render after leadIn frames of digital silence, with frames
// [from, from + count) of the music silenced.
WavContents recorded(const WavContents &render, int64_t leadIn, int64_t from = 0, int64_t count = 0)
{
    WavContents wav = render;
    wav.samples.insert(wav.samples.begin(), size_t(2 * leadIn), int16_t(0));
    std::fill_n(wav.samples.begin() + 2 * (leadIn + from), 2 * count, int16_t(0));
    return wav;
}

} // namespace

Q_DECLARE_METATYPE(DeafInput)
Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(Witnessed)
Q_DECLARE_METATYPE(GapCause)

class DeviceTakeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // A gap in a device take is the server's only when an independent
    // recording of the same source lacks the same stretch of the music.
    void gapJudgedByTheWitness_data()
    {
        QTest::addColumn<Witnessed>("witnessed");
        QTest::addColumn<GapCause>("cause");
        QTest::newRow("the same gap") << Witnessed::SameGap << GapCause::Server;
        QTest::newRow("the same gap a frame later") << Witnessed::SameGapAFrameLater << GapCause::Server;
        QTest::newRow("no gap") << Witnessed::NoGap << GapCause::Take;
        QTest::newRow("a shorter gap") << Witnessed::ShorterGap << GapCause::Take;
        QTest::newRow("a gap elsewhere") << Witnessed::GapElsewhere << GapCause::Take;
        QTest::newRow("no witness") << Witnessed::NoWitness << GapCause::Take;
        QTest::newRow("a single frame, not in the witness") << Witnessed::NoGapOfOneFrame << GapCause::Take;
    }

    void gapJudgedByTheWitness()
    {
        QFETCH(Witnessed, witnessed);
        QFETCH(GapCause, cause);
        const WavContents render = renderOffline(melodyMidi(2.0));
        int64_t musicFrom = 0;
        while (render.samples[size_t(2 * musicFrom)] == 0 && render.samples[size_t(2 * musicFrom + 1)] == 0)
            ++musicFrom;
        // A single frame counts only in the music's first 100 ms.
        const bool oneFrame = witnessed == Witnessed::NoGapOfOneFrame;
        const int64_t gapAt = musicFrom + (oneFrame ? 2000 : 44100), gapFrames = oneFrame ? 1 : 400;
        const WavContents take = recorded(render, 11025, gapAt, gapFrames);
        const int64_t takeStart = musicStartIn(take, render);
        QCOMPARE(takeStart, 11025 + musicFrom);
        const std::vector<MusicGap> gaps = musicGapsIn(take, render, takeStart, 1.5);
        QCOMPARE(gaps.size(), size_t(1));
        QCOMPARE(gaps[0].frame, 11025 + gapAt);
        QCOMPARE(gaps[0].frames, gapFrames);
        const int64_t leadIn = 22050;
        WavContents witness;
        switch (witnessed) {
        case Witnessed::SameGap:
            witness = recorded(render, leadIn, gapAt, gapFrames);
            break;
        case Witnessed::SameGapAFrameLater:
            witness = recorded(render, leadIn, gapAt + 1, gapFrames);
            break;
        case Witnessed::NoGap:
        case Witnessed::NoGapOfOneFrame:
            witness = recorded(render, leadIn);
            break;
        case Witnessed::ShorterGap:
            witness = recorded(render, leadIn, gapAt, gapFrames / 3);
            break;
        case Witnessed::GapElsewhere:
            witness = recorded(render, leadIn, gapAt + 22050, gapFrames);
            break;
        case Witnessed::NoWitness:
            witness.error = QStringLiteral("parecord did not start");
            break;
        }
        const int64_t witnessStart = witness.valid ? musicStartIn(witness, render) : -1;
        QCOMPARE(causeOf(gaps[0], witness, witnessStart, render), cause);
    }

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
        // A loaded machine can make the server itself miss cycles, and the
        // take then records the server's gap faithfully: what the server
        // delivered is recorded beside the take to tell the two apart.
        MonitorWitness witness;
        if (!witness.start())
            qWarning("no independent recording of the source, so no gap can be excused: %s",
                     qPrintable(witness.error()));
        TakeRun run;
        const bool recorded =
            run.record(writeFixture(dir.filePath("song.mid"), midi), dir.filePath("out.wav"), SoundOrigin::RecordingDevice);
        const WavContents delivered = witness.stop();
        QVERIFY2(recorded, qPrintable(run.failure()));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        const WavContents render = renderOffline(midi);
        const int64_t musicStart = musicStartIn(take, render);
        QVERIFY2(musicStart >= 0, "the beginning of the music is not in the take");
        // Nothing of the beginning is lost when the server mixes the new
        // stream in (PulseAudio rewinds the sink that the monitor records),
        // and nothing of the rest.
        const int64_t witnessMusicStart = delivered.valid ? musicStartIn(delivered, render) : -1;
        QStringList takesGaps, serversGaps;
        for (const MusicGap &gap : musicGapsIn(take, render, musicStart, 7.5)) {
            const GapCause cause = causeOf(gap, delivered, witnessMusicStart, render);
            (cause == GapCause::Take ? takesGaps : serversGaps) << describe(gap, cause);
        }
        for (const QString &gap : serversGaps)
            qWarning("%s", qPrintable(gap));
        if (!takesGaps.isEmpty() && !delivered.valid)
            takesGaps << QStringLiteral("(no independent recording to compare with: %1)").arg(delivered.error);
        QVERIFY2(takesGaps.isEmpty(), qPrintable(takesGaps.join(QStringLiteral("; "))));
        const double expected[] = {440.0, 523.3, 659.3, 880.0};
        for (int i = 0; i < 4; ++i) {
            const double heard = dominantFrequency(take, first + int64_t(44100 * (0.4 * i + 0.05)), 8192);
            QVERIFY2(std::abs(heard - expected[i]) < 8, qPrintable(QStringLiteral("note %1: %2 Hz").arg(i).arg(heard)));
        }
        QVERIFY(take.seconds() > 8.0);
        // The take did all it could, but what the server dropped is not in
        // it: this row has not shown that a take holds the whole music.
        if (!serversGaps.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the sound server dropped %1 stretch(es) of the music, also missing from an "
                                            "independent recording of the same source (the machine is too busy for "
                                            "it): cannot judge the take")
                                 .arg(serversGaps.size())));
    }

    // A recording device that does not hear the music ends the take early
    // with a message that says so; what was recorded is kept.
    void inputThatDoesNotHearTheMusic_data()
    {
        QTest::addColumn<DeafInput>("input");
        QTest::addColumn<Piece>("music");
        QTest::addColumn<QString>("cause");
        // Of the 12 s of music, what was recorded when the check stopped the
        // take: counted in sound, not in the wall clock of a busy machine.
        QTest::addColumn<double>("withinSeconds");
        QTest::newRow("a microphone") << DeafInput::Microphone << Piece::Melody << "音楽と合いません" << 8.0;
        // PulseAudio delivers nothing from it, PipeWire silence.
        QTest::newRow("a suspended source") << DeafInput::SuspendedSource << Piece::Melody << "音が届きません|無音のままです" << 8.0;
        QTest::newRow("pink noise, under dense music") << DeafInput::PinkNoise << Piece::Dense << "音楽と合いません" << 10.0;
        QTest::newRow("another piece") << DeafInput::AnotherPiece << Piece::Dense << "音楽と合いません" << 10.0;
    }

    void inputThatDoesNotHearTheMusic()
    {
        QFETCH(DeafInput, input);
        QFETCH(Piece, music);
        QFETCH(QString, cause);
        QFETCH(double, withinSeconds);
        const char *names[] = {"microphone", "suspended", "noise", "other_piece"};
        const QString sink = QStringLiteral("sorvane_test_") + QLatin1String(names[int(input)]);
        ExtraSink extra(sink);
        if (!extra.loaded())
            QSKIP("the test server cannot load a null sink");
        std::optional<Tone> hum;
        std::optional<SoundPlayer> player;
        switch (input) {
        case DeafInput::Microphone:
            hum.emplace(sink, 1000.0);
            break;
        case DeafInput::SuspendedSource:
            QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), sink, QStringLiteral("1")}), 0);
            break;
        case DeafInput::PinkNoise:
            player.emplace(sink, pinkNoise(15.0, -40.0));
            break;
        case DeafInput::AnotherPiece:
            player.emplace(sink, renderOffline(anotherPieceMidi(15.0)).samples);
            break;
        }
        QTest::qWait(300);
        EnvironmentOverride source("PULSE_SOURCE", (sink + QStringLiteral(".monitor")).toUtf8());
        QTemporaryDir dir;
        TakeRun run;
        run.start(writeFixture(dir.filePath("song.mid"), midiOf(music, 12)), dir.filePath("out.wav"),
                  SoundOrigin::RecordingDevice);
        QVERIFY2(run.started, qPrintable(run.startError));
        QVERIFY(run.waitForEnd(20000));
        QVERIFY(!run.complete);
        QVERIFY2(run.message.contains(QRegularExpression(cause)), qPrintable(run.message));
        QVERIFY2(run.message.contains(sink), qPrintable(run.message));
        const WavContents kept = readWav(dir.filePath("out.wav"));
        QVERIFY(kept.valid);
        qInfo("stopped with %.2f s recorded", kept.seconds());
        QVERIFY2(kept.seconds() < withinSeconds, qPrintable(QString::number(kept.seconds())));
    }

    // The check never stops a take whose input is the monitor of the
    // output, whatever the music and even when the server resamples it (a
    // take at 48000 Hz through the test server's sink at 44100 Hz).
    void monitorIsNeverStopped_data()
    {
        QTest::addColumn<Piece>("music");
        QTest::addColumn<int>("rate");
        QTest::newRow("dense music") << Piece::Dense << 44100;
        QTest::newRow("dense music at 48000 Hz, resampled by the server") << Piece::Dense << 48000;
    }

    void monitorIsNeverStopped()
    {
        QFETCH(Piece, music);
        QFETCH(int, rate);
        QTemporaryDir dir;
        TakeRequest request = takeRequest(QFile::encodeName(writeFixture(dir.filePath("song.mid"), midiOf(music, 8))),
                                          QFile::encodeName(dir.filePath("out.wav")), SoundOrigin::RecordingDevice);
        request.sound.sampleRate = rate;
        const TakeFactory takes = standardTakes();  // holds what its takes share: it outlives them
        const std::unique_ptr<Take> take = takes(request);
        bool ended = false, complete = false;
        QString message;
        connect(take.get(), &Take::finished, this, [&](const TakeResult &result) {
            ended = true;
            complete = result.made();
            message = result.message;
        });
        take->start();
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
        QVERIFY2(complete, qPrintable(message));
        const WavContents wav = readWav(dir.filePath("out.wav"));
        QVERIFY2(wav.valid, qPrintable(wav.error));
        QCOMPARE(wav.sampleRate, rate);
        QVERIFY2(wav.seconds() > 8.0, qPrintable(QString::number(wav.seconds())));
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
                  SoundOrigin::RecordingDevice);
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
