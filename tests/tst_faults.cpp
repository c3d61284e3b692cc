// Faults in the middle of real takes: the sound server going away, a full
// disk, the output folder taken away, list entries that went bad, MIDI files
// that would never end. Each shows a message that says what happened, keeps
// what was recorded before, and leaves the program ready for the next take.
#include "support/AppWindows.h"
#include "support/EnvironmentOverride.h"
#include "support/GuiHelpers.h"
#include "support/MidiWriter.h"
#include "support/PrivateSoundServer.h"
#include "support/SoundServer.h"
#include "support/TinyDisk.h"
#include "support/WavAnalysis.h"

#include <QtTest>
#include <QtWidgets>
#include <unistd.h>

namespace {

struct Rig : AppWindows
{
    QStringList messages;

    QString fixture(const QString &name, const QByteArray &midi) { return writeFixture(path(name), midi); }
    // Queues one message box. If it never appears the script is not done, and waitForIdle() runs
    // into its timeout.
    void expectMessage()
    {
        script.messageBox([this](QMessageBox *box) { messages << box->text(); });
    }
    // The answers are queued before the click, because the dialogs open while the click is being
    // handled.
    void single(const QString &midi, const QString &wav)
    {
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", wav);
        QTest::mouseClick(go(), Qt::LeftButton);
    }
    // Adds to the list without clearing it, so entries a test appended earlier are recorded first.
    void batch(const QStringList &midis, const QString &wav)
    {
        for (const QString &midi : midis)
            listWindow.list().append(QFile::encodeName(midi));
        script.fileDialog("wavDialog", wav);
        QTest::mouseClick(go(), Qt::LeftButton);
    }
    // Waits for both conditions: Start usable again and every scripted dialog answered, including
    // an expected message.
    bool waitForIdle(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return go()->isEnabled() && script.done(); }, ms);
    }
    QStringList files(const QString &folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder).entryList(QDir::Files | QDir::Hidden);
    }
};

// True for a valid 44100 Hz stereo file of at least the given length that is not silent
// throughout. A bare seed fails this.
bool holdsSound(const QString &wav, double atLeastSeconds)
{
    const WavContents take = readWav(wav);
    return take.valid && take.sampleRate == 44100 && take.channels == 2 && firstSoundFrame(take) >= 0
           && take.seconds() >= atLeastSeconds;
}

} // namespace

class FaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    void soundServerGoesAwayDuringATake()
    {
        // A server of its own, since it is killed during the take. Its address has to be in the
        // environment before the take opens its connections.
        PrivateSoundServer server;
        QVERIFY(server.start());
        EnvironmentOverride useIt("PULSE_SERVER", server.address());
        Rig rig;
        const QString wav = rig.path("cut.wav");
        // The note lasts 20 seconds, longer than the wait below, so playback cannot end on its own
        // before the kill.
        rig.single(rig.fixture("long.mid", singleNoteMidi(69, 20.0, 79)), wav);
        rig.expectMessage();
        // Killed once the recorder has received a good part of the music.
        QVERIFY(QTest::qWaitFor([&] {
            // The recorder collects into a hidden file beside the target. At 44100 Hz stereo with
            // 16-bit samples, 176400 bytes would be one second, above the half second required of
            // the result.
            const QStringList capture = QDir(rig.dir.path()).entryList({".cut.wav.capture-*"}, QDir::Files | QDir::Hidden);
            return !capture.isEmpty() && QFileInfo(rig.path(capture.first())).size() > 176400;
        }, 15000));
        server.kill();
        QVERIFY(rig.waitForIdle(15000));   // the take ends by itself
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains("録音が途中で切れました") && rig.messages[0].contains(wav),
                 qPrintable(rig.messages[0]));
        QVERIFY(holdsSound(wav, 0.5));   // what was captured is a valid WAV
        // The hidden capture file must be gone as well.
        QCOMPARE(rig.files(), (QStringList{"cut.wav", "long.mid"}));
        // A take that breaks off keeps its running text; 終了 appears only after a normal end.
        QCOMPARE(rig.nokori()->text(), QStringLiteral("録音中"));
    }

    void diskFillsDuringABatch()
    {
        Rig rig;
        // Large enough for the short take and too small for the eight-second one after it.
        TinyDisk disk(rig.path("out"), 1024);
        if (!disk.mounted)
            QSKIP("mounting a tiny tmpfs needs root");
        const QString a = rig.fixture("a.mid", singleNoteMidi(69, 0.8, 79));
        const QString big = rig.fixture("big.mid", singleNoteMidi(72, 8.0, 79));
        rig.batch({a, big, a}, rig.path("out/x.wav"));
        rig.expectMessage();
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(rig.path("out/x01.wav")), qPrintable(rig.messages[0]));
        // The batch stopped in its second take of three, 3-1 = 2, and the last entry was not
        // tried.
        QCOMPARE(rig.nokori()->text(), QStringLiteral("残り2個です"));
        QVERIFY(holdsSound(rig.path("out/x00.wav"), 0.8));              // the earlier take is intact
        QCOMPARE(QFileInfo(rig.path("out/x01.wav")).size(), 58);        // still the empty seed, no half file
        QCOMPARE(rig.files(rig.path("out")), (QStringList{"x00.wav", "x01.wav"}));
    }

    void outputFolderRemovedDuringATake()
    {
        Rig rig;
        QDir().mkpath(rig.path("gone"));
        const QString wav = rig.path("gone/take.wav");
        rig.single(rig.fixture("a.mid", singleNoteMidi(69, 1.5, 79)), wav);
        rig.expectMessage();
        // Lets the take get under way, so that the folder disappears before the 1.5 second note is
        // over and the result is due to be saved.
        QTest::qWait(500);
        QVERIFY(QDir(rig.path("gone")).removeRecursively());
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(wav) && rig.messages[0].contains("保存できません"), qPrintable(rig.messages[0]));
        // Saving must not create the folder again.
        QVERIFY(!QFileInfo::exists(rig.path("gone")));
    }

    void outputFolderMadeReadOnlyDuringATake()
    {
        // Permission bits do not hold root back, so the fault could not be produced.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        Rig rig;
        QDir().mkpath(rig.path("ro"));
        const QString wav = rig.path("ro/take.wav");
        rig.single(rig.fixture("a.mid", singleNoteMidi(69, 1.5, 79)), wav);
        rig.expectMessage();
        QTest::qWait(500);
        // The execute bit stays so that files in the folder can still be reached; only creating
        // and replacing them is refused.
        QFile::setPermissions(rig.path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(rig.waitForIdle());
        // Given back before the comparisons, which leave the function when they fail; the
        // temporary folder could not be emptied otherwise.
        QFile::setPermissions(rig.path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(wav), qPrintable(rig.messages[0]));
        // Just the seed from the start of the take: the recording never replaced it.
        QCOMPARE(QFileInfo(wav).size(), 58);
        QCOMPARE(rig.files(rig.path("ro")), QStringList{"take.wav"});
    }

    void entryThatWentBadStopsTheBatch_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("deleted after it was added") << "deleted";
        QTest::newRow("replaced by garbage") << "garbage";
    }

    void entryThatWentBadStopsTheBatch()
    {
        QFETCH(QString, fault);
        Rig rig;
        const QString a = rig.fixture("a.mid", singleNoteMidi(69, 0.5, 79));
        const QString bad = rig.fixture("曲 二.mid", singleNoteMidi(72, 0.5, 79));
        rig.listWindow.list().append(QFile::encodeName(a));
        rig.listWindow.list().append(QFile::encodeName(bad));
        // The entry goes bad only after it is in the list, so the fault is met when its take
        // starts.
        if (fault == "deleted")
            QFile::remove(bad);
        else
            writeFixture(bad, QByteArray(300, '\x7f'));
        // Appends a third entry, making the list a, bad, a. The first is recorded, the second
        // stops the batch, and x01.wav is not even seeded.
        rig.batch({a}, rig.path("x.wav"));
        rig.expectMessage();
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(bad), qPrintable(rig.messages[0]));
        QVERIFY(holdsSound(rig.path("x00.wav"), 0.5));
        QVERIFY(!QFileInfo::exists(rig.path("x01.wav")));
        QVERIFY(rig.go()->isEnabled());
    }

    void takesThatWouldNeverEndEndByThemselves_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<double>("atMostSeconds");
        // The limit in seconds is doubled in the check, so 15 allows 30 and 3 allows 6. Both lie
        // below the 60 second wait.
        QTest::newRow("a note that is never released") << endlessNoteMidi() << 15.0;
        QTest::newRow("only tempo events") << silentMidi() << 3.0;
    }

    void takesThatWouldNeverEndEndByThemselves()
    {
        QFETCH(QByteArray, midi);
        QFETCH(double, atMostSeconds);
        Rig rig;
        QElapsedTimer clock;
        clock.start();
        rig.single(rig.fixture("m.mid", midi), rig.path("m.wav"));
        QVERIFY(rig.waitForIdle(60000));
        qInfo("ended after %.1f s", clock.elapsed() / 1000.0);
        QVERIFY(clock.elapsed() < atMostSeconds * 1000 * 2);   // generous: this is no timing test
        // A normal end: no message is expected and the text is the one of a finished take.
        QCOMPARE(rig.nokori()->text(), QStringLiteral("終了"));
        // Only validity is checked, not holdsSound(), because the take with nothing but tempo
        // events records silence.
        QVERIFY(readWav(rig.path("m.wav")).valid);
    }
};

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
