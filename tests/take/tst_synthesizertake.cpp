// A take of the synthesiser's own sound, end to end through the private sound
// server: the file holds exactly what was rendered, whatever MIDI file and
// whatever names it was given.
#include "midi/MidiFile.h"
#include "support/EnvironmentOverride.h"
#include "support/Files.h"
#include "support/MidiWriter.h"
#include "support/OfflineRender.h"
#include "support/SoundFixtures.h"
#include "support/SoundServer.h"
#include "support/TakeRun.h"
#include "support/WavAnalysis.h"
#include "take/Takes.h"

#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;

namespace {

// A track on a flute (its strongest frequency is its pitch) from events
// given as (delta ticks, bytes).
QByteArray trackOf(const QList<std::pair<int, QByteArray>> &events)
{
    TrackBytes track;
    track.at(0, {0xC0, 0x49});
    for (const auto &[delta, bytes] : events)
        track.at(quint32(delta), bytes);
    return track.end().chunk();
}

QByteArray note(int pitch, bool on)
{
    return bytesOf({on ? 0x90 : 0x80, pitch, on ? 100 : 64});
}

// Two notes of 0.4 s (at 480 ticks a quarter, 120 bpm) one after the other.
QByteArray twoNotes(int first, int second)
{
    return trackOf({{0, note(first, true)}, {384, note(first, false)}, {0, note(second, true)}, {384, note(second, false)}});
}

double pitchOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

} // namespace

class SynthesizerTakeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    // What the synthesiser renders is what the file holds, sample for
    // sample, whether or not a sound server plays it.
    void synthesizerTakeIsTheRender_data()
    {
        QTest::addColumn<bool>("serverReachable");
        QTest::newRow("played on the server") << true;
        QTest::newRow("no server to play on") << false;
    }

    void synthesizerTakeIsTheRender()
    {
        QFETCH(bool, serverReachable);
        std::optional<EnvironmentOverride> noServer;
        if (!serverReachable)
            noServer.emplace("PULSE_SERVER", "unix:/nonexistent/sorvane-no-server");
        QTemporaryDir dir;
        const QByteArray midi = melodyMidi();
        // Another program plays at the same time; none of it may get in.
        std::optional<Tone> chime;
        if (serverReachable)
            chime.emplace(QStringLiteral("@DEFAULT_SINK@"), 1500.0);
        TakeRun run;
        QVERIFY2(run.record(writeFixture(dir.filePath("song.mid"), midi), dir.filePath("out.wav"), SoundOrigin::Synthesizer),
                 qPrintable(run.failure()));
        QCOMPARE(run.notices.size(), serverReachable ? 0 : 1);
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        QCOMPARE(take.sampleRate, 44100);
        QCOMPARE(take.channels, 2);
        const WavContents render = renderOffline(midi);
        QCOMPARE(take.samples.size(), render.samples.size());
        QVERIFY(take.samples == render.samples);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A soundfont that has none of the file's sounds (the GS variations
    // alone, on a GM file) records silence, and says so once the take is
    // made, naming the file and the sound.
    void silenceOfMissingSoundsIsSaid()
    {
        const QByteArray gsFont = "/usr/share/sounds/sf2/FluidR3_GS.sf2";
        if (!QFile::exists(QFile::decodeName(gsFont)))
            QSKIP("needs fluid-soundfont-gs (scripts/deps.sh installs it)");
        QTemporaryDir dir;
        TakeRun run;
        run.takes = standardTakes(gsFont);
        QVERIFY2(run.record(writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.5)), dir.filePath("out.wav"),
                            SoundOrigin::Synthesizer),
                 qPrintable(run.failure()));
        // Both in the take's one result: the file is silent, and why.
        QCOMPARE(run.result.warnings.size(), 2);
        QCOMPARE(run.result.warnings[0].kind, TakeWarningKind::MissingPresets);
        QCOMPARE(run.result.warnings[1].kind, TakeWarningKind::Silent);
        const QString said = run.result.warnings[0].message;
        QVERIFY2(said.contains(QStringLiteral("song.mid"))
                     && said.contains(QStringLiteral("無音になりました (バンク 0 プログラム 73 → 無音)")),
                 qPrintable(said));
        QCOMPARE(run.result.missingPresets.size(), size_t(1));
        QVERIFY(!run.result.missingPresets[0].playedInstead);
        QCOMPARE(firstSoundFrame(readWav(dir.filePath("out.wav"))), -1);
    }

    // MIDI files as others write them, recorded end to end: the take holds
    // their notes in order.
    void midiFilesFromElsewhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<QList<int>>("notes");     // one every 0.4 s
        const QByteArray header0 = midiHeader(0, 1, 480);
        QTest::newRow("running status after a meta event")
            << "status.mid"
            << header0 + trackOf({{0, note(69, true)}, {384, QByteArray("\xFF\x01\x02hi", 5)}, {0, QByteArray("\x45\x00", 2)},
                                  {0, QByteArray("\x4C\x64", 2)}, {384, QByteArray("\x4C\x00", 2)}})
            << QList<int>{69, 76};
        QTest::newRow("a chunk of unknown type before the track")
            << "chunk.mid" << header0 + midiChunk("XFIH", "vendor data") + twoNotes(62, 69) << QList<int>{62, 69};
        QTest::newRow("a real-time byte inside the track")
            << "clock.mid"
            << header0 + trackOf({{0, note(72, true)}, {100, QByteArray("\xF8", 1)}, {284, note(72, false)},
                                  {0, note(79, true)}, {384, note(79, false)}})
            << QList<int>{72, 79};
        QTest::newRow("format 2: one sequence after the other")
            << "format2.mid" << midiHeader(2, 2, 480) + trackOf({{0, note(65, true)}, {384, note(65, false)}})
                                    + trackOf({{0, note(72, true)}, {384, note(72, false)}})
            << QList<int>{65, 72};
        QTest::newRow("a karaoke file") << "song.kar"
                                        << midiHeader(1, 2, 480)
                                               + trackOf({{0, QByteArray("\xFF\x05\x03la ", 6)}, {384, QByteArray("\xFF\x05\x03li ", 6)}})
                                               + twoNotes(67, 74)
                                        << QList<int>{67, 74};
        QByteArray many = midiHeader(1, 200, 480);
        for (int i = 0; i < 199; ++i)
            many += trackOf({});
        QTest::newRow("200 tracks") << "many.mid" << many + twoNotes(67, 74) << QList<int>{67, 74};
    }

    void midiFilesFromElsewhere()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, midi);
        QFETCH(QList<int>, notes);
        QTemporaryDir dir;
        TakeRun run;
        QVERIFY2(run.record(writeFixture(dir.filePath(name), midi), dir.filePath("out.wav"), SoundOrigin::Synthesizer),
                 qPrintable(run.failure()));
        const WavContents take = readWav(dir.filePath("out.wav"));
        QVERIFY2(take.valid, qPrintable(take.error));
        const int64_t first = firstSoundFrame(take);
        QVERIFY(first >= 0);
        for (int i = 0; i < notes.size(); ++i) {
            const double heard = dominantFrequency(take, first + int64_t(44100 * (0.4 * i + 0.05)), 8192);
            QVERIFY2(std::abs(heard - pitchOf(notes[i])) < pitchOf(notes[i]) * 0.02,
                     qPrintable(QStringLiteral("note %1: %2 Hz, expected %3 Hz").arg(i).arg(heard).arg(pitchOf(notes[i]))));
        }
    }

    // Paths are the file system's bytes: names that are not UTF-8 record too.
    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xB2\xBB\xC7\xEF";   // Shift-JIS bytes
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        const QByteArray midi = folder + "/\x8B\xC8.mid", wav = folder + "/\x98\x5E\x89\xB9.wav";
        const QByteArray bytes = singleNoteMidi(69, 0.3);
        FILE *out = std::fopen(midi.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
        std::fclose(out);
        TakeRun run;
        QVERIFY2(run.record(midi, wav, SoundOrigin::Synthesizer, 20000), qPrintable(run.failure()));
        struct stat st;
        QCOMPARE(::stat(wav.constData(), &st), 0);
        QVERIFY(st.st_size > 44100);
        // QTemporaryDir cannot name these files to remove them.
        ::unlink(midi.constData());
        ::unlink(wav.constData());
        ::rmdir(folder.constData());
    }

    // A name as long as a name may be still records: the temporary file's
    // name does not grow with it.
    void longNameRecords()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QString(80, QChar(0x97F3)) + ".wav");     // 音 × 80: 244 bytes
        TakeRun run;
        QVERIFY2(run.record(writeFixture(dir.filePath("song.mid"), singleNoteMidi(69, 0.3)), wav, SoundOrigin::Synthesizer),
                 qPrintable(run.failure()));
        QVERIFY(readWav(wav).valid);
    }
};

QTEST_GUILESS_MAIN(SynthesizerTakeTest)
#include "tst_synthesizertake.moc"
