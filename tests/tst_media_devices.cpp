// The real devices: FluidSynth into the private sound server, its monitor
// captured into a WAV file.
#include "media/MediaPlayer.h"
#include "media/UserError.h"
#include "recording/WavSeedFile.h"
#include "support/EnvironmentOverride.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"

#include <sndfile.h>

#include <QtTest>

using Result = MediaPlayer::NotifyResult;
// Makes NotifyResult storable in a QVariant, which is how QSignalSpy keeps the signal's argument
// and how value<Result>() gets it back.
Q_DECLARE_METATYPE(Result)

namespace {

// Returns the path in the file system's encoding, the form setFileName() takes. The QFile closes
// as it goes out of scope, so the bytes are on disk before the caller hands the path to a player.
// Empty bytes still create a file, of length zero.
QByteArray writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return QFile::encodeName(path);
}

} // namespace

// Each test builds its files in its own QTemporaryDir and drives MediaPlayer through its public
// commands, so the tests share no state and can run singly or in any order.
class MediaDevicesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and again before each data row. A skip or
    // failure raised here keeps the body from running.
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // Each row pairs a file with the fragment of the error message that names its cause.
    // QByteArray() is null and QByteArray("") is empty but not null, and that difference separates
    // the missing file from the empty one.
    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");   // null: the file is not created
        QTest::addColumn<QString>("cause");

        const QByteArray note = singleNoteMidi(69, 1.0);
        QByteArray smpte = note;
        // Bytes 12 and 13 are the header's time division: 8 bytes of chunk head, then 2 for the
        // format and 2 for the track count. A set high bit means SMPTE time: 0xE7 is -25, for 25
        // frames a second, and 0x28 is 40 ticks per frame.
        smpte[12] = char(0xE7);
        smpte[13] = char(0x28);
        QTest::newRow("missing file") << "none.mid" << QByteArray() << "が見つかりません";
        QTest::newRow("empty file") << "empty.mid" << QByteArray("") << "ファイルが空です";
        QTest::newRow("text named .mid") << "text.mid" << QByteArray("just some words\n")
                                         << "Standard MIDI File ではありません";
        // The track chunk still declares its full length, so it now reaches past the end of the
        // file.
        QTest::newRow("truncated MIDI") << "cut.mid" << note.left(note.size() - 6) << "トラックが途中で切れています";
        QTest::newRow("SMPTE-timed MIDI") << "smpte.mid" << smpte << "SMPTE タイムコード";
        QTest::newRow("unknown extension") << "song.mp3" << QByteArray("ID3") << "拡張子 .mp3 に対応するデバイスがありません";
        // The contents are a valid MIDI file, so the name alone must cause the refusal.
        QTest::newRow("no extension") << "song" << note << "拡張子がない";
        QTest::newRow("wav with garbage header") << "junk.wav" << QByteArray(300, '\x5a')
                                                 << "WAV ファイルのヘッダーではありません";
        QTest::newRow("wav float format") << "float.wav"
                                          << QByteArray::fromHex("524946462600000057415645666D74201000000003000200"
                                                                 "44AC000020620500080020006461746100000000")
                                          << "PCM 以外の形式";
    }

    // A failed open must throw MediaDeviceError with both the file's path and the cause in its
    // text, and leave the player closed. QFAIL returns from the function, so an open that succeeds
    // doesn't reach the last check.
    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QByteArray path = contents.isNull() ? QFile::encodeName(dir.filePath(name))
                                                  : writeFile(dir, name, contents);
        MediaPlayer player;
        player.setFileName(path);
        try {
            player.open();
            QFAIL("opened");
        } catch (const MediaDeviceError &error) {
            QVERIFY2(error.message().contains(QString::fromLocal8Bit(path)), qPrintable(error.message()));
            QVERIFY2(error.message().contains(cause), qPrintable(error.message()));
        }
        QVERIFY(!player.isOpen());
    }

    void openWithoutSoundServer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("sequencer") << "a.mid";
        QTest::newRow("waveaudio") << "a.wav";
    }

    // The file itself is usable in both rows, so the connection is what is left to fail. The
    // extension picks the device, and the .wav row gets the seed file at the same path because
    // MIDI bytes would be refused for their header first.
    void openWithoutSoundServer()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QByteArray path = writeFile(dir, name, singleNoteMidi(69, 1.0));
        if (name.endsWith(".wav"))
            writeSeedFile(path);
        // Gives "unix:" plus a path in the new, otherwise unused folder, where no socket exists.
        // It has to be set before open(), which makes the connection.
        EnvironmentOverride server("PULSE_SERVER", QFile::encodeName(dir.filePath("no-such-socket")).prepend("unix:"));
        MediaPlayer player;
        player.setFileName(path);
        try {
            player.open();
            QFAIL("opened");
        } catch (const MediaDeviceError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("サウンドサーバーに接続できません"))
                         && error.message().contains(QString::fromLocal8Bit(path)),
                     qPrintable(error.message()));
        }
    }

    // Follows one player through an open, a play to the end and a play cut short, counting
    // notifications as they add up. The second player is idle and shows that signals don't cross
    // between objects.
    void notificationRules()
    {
        QTemporaryDir dir;
        const QByteArray midi = writeFile(dir, "short.mid", singleNoteMidi(69, 0.3));
        MediaPlayer pl, other;
        QSignalSpy spy(&pl, &MediaPlayer::notified), otherSpy(&other, &MediaPlayer::notified);

        pl.setNotify(false);
        pl.setFileName(midi);
        pl.open();
        // Notifications arrive through the event loop, so a check without this wait would pass
        // even if one were on its way.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);   // the open asked for none

        pl.setNotify(true);
        QVERIFY(pl.play());
        // The note lasts 0.3 s. The long limit allows for a slow machine and costs nothing when
        // the signal comes early.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 15000);
        QCOMPARE(spy.at(0).at(0).value<Result>(), Result::Successful);

        // Played again from the start, cut short by stop.
        QVERIFY(pl.play());
        // 100 ms falls inside the 0.3 s note, so stop() meets a play that is still running.
        QTest::qWait(100);
        QVERIFY(pl.stop());
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<Result>(), Result::Aborted);
        // Well past the note's natural end, so a late Successful from the aborted play would have
        // been counted by now.
        QTest::qWait(1500);
        QCOMPARE(spy.count(), 2);   // nothing more once stopped
        QCOMPARE(otherSpy.count(), 0);
        pl.close();
    }

    // A4 played while the monitor of the sink is recorded.
    void recordsWhatThePlayerPlays()
    {
        QTemporaryDir dir;
        const double noteSeconds = 2.0;
        const QByteArray midi = writeFile(dir, "a4.mid", singleNoteMidi(69, noteSeconds, 79));
        const QByteArray wav = QFile::encodeName(dir.filePath(QStringLiteral("テイク.wav")));
        MediaPlayer pl, rc;
        QSignalSpy spy(&pl, &MediaPlayer::notified);

        // Keeps the open silent, so the first signal the spy sees belongs to the play.
        pl.setNotify(false);
        pl.setFileName(midi);
        pl.open();
        // The file must exist before rc.open(), since the recorder takes its format from the
        // header there.
        writeSeedFile(wav);
        // Mode 0640, which the last check of this test expects to find again after the save.
        QFile::setPermissions(QFile::decodeName(wav), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        rc.setFileName(wav);
        rc.open();
        pl.setNotify(true);
        // Recording starts before playback so that the onset of the note is in the take. The other
        // way round its beginning could be lost.
        QVERIFY(rc.record());
        QVERIFY(pl.play());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        QCOMPARE(spy.at(0).at(0).value<Result>(), Result::Successful);
        pl.stop();
        rc.stop();
        pl.close();
        // Save comes before close: on a closed player save() throws MediaDeviceError.
        QVERIFY2(rc.save(), qPrintable(rc.errorMessage()));
        rc.close();

        const WavContents take = readWav(QFile::decodeName(wav));
        QVERIFY2(take.valid, qPrintable(take.error));
        QCOMPARE(take.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(take.sampleRate, 44100);
        QCOMPARE(take.channels, 2);
        const int64_t first = firstSoundFrame(take);
        // 33 is 32767 × 10^(-60/20) = 32.8, rounded up, in 16-bit sample units.
        const int64_t last = lastSoundFrame(take, 33);   // -60 dBFS
        QVERIFY(first >= 0);
        const double startOffset = double(first) / 44100;
        const double soundSeconds = double(last - first) / 44100;
        // Counts the frames after the last audible one. If that is the final frame, index frames()
        // - 1, the result is 0.
        const double silenceAfter = double(take.frames() - 1 - last) / 44100;
        const int dropouts = silentRunsBetween(take, first, last);
        // Skipping 22050 frames, half a second at 44100 Hz, keeps the attack of the note out of
        // the pitch measurement.
        const double pitch = dominantFrequency(take, first + 22050, 44100);
        qInfo("start offset %.3f s, sound %.3f s, silence after tail %.3f s, dropouts %d, pitch %.1f Hz",
              startOffset, soundSeconds, silenceAfter, dropouts, pitch);
        // MIDI note 69 is A4, 440 Hz. The nearest semitones are about 415 and 466 Hz, so 3 Hz
        // rules out a wrong note and also a wrong sample rate.
        QVERIFY(qAbs(pitch - 440.0) < 3.0);
        QVERIFY(soundSeconds >= noteSeconds);
        // The recorder stops once the end of play is notified, so a long silence here would mean
        // the player reported its end late.
        QVERIFY(silenceAfter < 0.5);
        QCOMPARE(dropouts, 0);
        // The two are a4.mid and the take. QDir::Hidden makes a leftover temporary with a leading
        // dot count as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // no temporaries left
        // The saved take keeps the mode its file had (not the private temporary's).
        QCOMPARE(QFile::permissions(QFile::decodeName(wav)) & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    }

    // The seed file is the only format source: a mono seed gives a mono take.
    void recordsInTheFormatOfTheHeader()
    {
        QTemporaryDir dir;
        QByteArray mono(reinterpret_cast<const char *>(WavSeedHeader.data()), 58);
        // The fields that depend on the channel count must change together: channels at 22, byte
        // rate at 28 and block align at 32. The byte rate is 44100 × 1 × 2 = 88200 = 0x00015888,
        // stored low byte first.
        mono[22] = 1;
        mono[28] = char(0x88);
        mono[29] = char(0x58);
        mono[30] = char(0x01);
        mono[32] = 2;
        const QByteArray wav = writeFile(dir, "mono.wav", mono);
        MediaPlayer pl, rc;
        QSignalSpy spy(&pl, &MediaPlayer::notified);
        pl.setFileName(writeFile(dir, "short.mid", singleNoteMidi(69, 0.3, 79)));
        pl.open();
        rc.setFileName(wav);
        rc.open();
        QVERIFY(rc.record());
        QVERIFY(pl.play());
        // The open sends no notification by default, so the one awaited here is the end of the
        // play.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 15000);
        rc.stop();
        pl.close();
        QVERIFY2(rc.save(), qPrintable(rc.errorMessage()));
        rc.close();
        const WavContents take = readWav(QFile::decodeName(wav));
        QVERIFY(take.valid);
        QCOMPARE(take.channels, 1);
        QVERIFY(take.seconds() > 0.2);
    }
};

// Runs under a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(MediaDevicesTest)
#include "tst_media_devices.moc"
