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

using namespace sorvane;

namespace {

struct Rig : AppWindows
{
    QStringList messages;

    QString fixture(const QString &name, const QByteArray &midi) { return writeFixture(path(name), midi); }
    void expectMessage()
    {
        script.messageBox([this](QMessageBox *box) { messages << box->text(); });
    }
    void single(const QString &midi, const QString &wav)
    {
        script.fileDialog("midiDialog", midi).fileDialog("wavDialog", wav);
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }
    void batch(const QStringList &midis, const QString &wav)
    {
        for (const QString &midi : midis)
            listWindow.list().append(QFile::encodeName(midi));
        script.fileDialog("wavDialog", wav);
        QTest::mouseClick(startButton(), Qt::LeftButton);
    }
    bool waitForIdle(int ms = 60000)
    {
        return QTest::qWaitFor([this] { return startButton()->isEnabled() && script.done(); }, ms);
    }
    QStringList files(const QString &folder = {}) const
    {
        return QDir(folder.isEmpty() ? dir.path() : folder).entryList(QDir::Files | QDir::Hidden);
    }
};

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

    // The synthesiser's own sound goes on into the file without a server
    // (the user is told that nothing is heard); a take from the recording
    // device ends at once and keeps what it had.
    void soundServerGoesAwayDuringATake_data()
    {
        QTest::addColumn<bool>("fromDevice");
        QTest::newRow("synthesiser") << false;
        QTest::newRow("recording device") << true;
    }

    void soundServerGoesAwayDuringATake()
    {
        QFETCH(bool, fromDevice);
        PrivateSoundServer server;
        QVERIFY(server.start());
        EnvironmentOverride useIt("PULSE_SERVER", server.address());
        Rig rig;
        if (fromDevice)
            rig.recordFromDevice();
        const QString wav = rig.path("cut.wav");
        rig.single(rig.fixture("long.mid", singleNoteMidi(69, fromDevice ? 20.0 : 5.0, 79)), wav);
        if (fromDevice)
            rig.expectMessage();
        QTest::qWait(3500);
        server.kill();
        QElapsedTimer ending;
        ending.start();
        QVERIFY(rig.waitForIdle(15000));   // the take ends by itself
        if (fromDevice) {
            QVERIFY2(ending.elapsed() < 6000, qPrintable(QString::number(ending.elapsed())));
            QCOMPARE(rig.messages.size(), 1);
            QVERIFY2(rig.messages[0].contains("録音が途中で切れました") && rig.messages[0].contains(wav),
                     qPrintable(rig.messages[0]));
            QVERIFY(holdsSound(wav, 0.5));   // what was captured is a valid WAV
            QCOMPARE(rig.statusText(), QStringLiteral("停止中"));   // nothing records any more
        } else {
            QVERIFY(rig.messages.isEmpty());
            QVERIFY(holdsSound(wav, 5.0));   // the whole music
            QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        }
        QCOMPARE(rig.files(), (QStringList{"cut.wav", "long.mid"}));
    }

    // A take that does not fit ends at once and keeps what fitted; the
    // earlier takes stay as they were.
    void diskFillsDuringABatch()
    {
        Rig rig;
        TinyDisk disk(rig.path("out"), 1024);
        if (!disk.mounted)
            QSKIP("mounting a tiny tmpfs needs root");
        const QString a = rig.fixture("a.mid", singleNoteMidi(69, 0.8, 79));
        const QString big = rig.fixture("big.mid", singleNoteMidi(72, 20.0, 79));
        rig.batch({a, big, a}, rig.path("out/x.wav"));
        rig.expectMessage();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.waitForIdle());
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));   // not the 20 s of music
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(rig.path("out/x01.wav")) && rig.messages[0].contains("途中で切れました"),
                 qPrintable(rig.messages[0]));
        QCOMPARE(rig.statusText(), QStringLiteral("残り2個です"));
        QVERIFY(holdsSound(rig.path("out/x00.wav"), 0.8));              // the earlier take is intact
        QVERIFY(holdsSound(rig.path("out/x01.wav"), 2.0));              // what fitted of this one
        QCOMPARE(rig.files(rig.path("out")), (QStringList{"x00.wav", "x01.wav"}));
    }

    void outputFolderRemovedDuringATake()
    {
        Rig rig;
        QDir().mkpath(rig.path("gone"));
        const QString wav = rig.path("gone/take.wav");
        rig.single(rig.fixture("a.mid", singleNoteMidi(69, 1.5, 79)), wav);
        rig.expectMessage();
        QTest::qWait(500);
        QVERIFY(QDir(rig.path("gone")).removeRecursively());
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(wav) && rig.messages[0].contains("保存できません"), qPrintable(rig.messages[0]));
        QVERIFY(!QFileInfo::exists(rig.path("gone")));
    }

    void outputFolderMadeReadOnlyDuringATake()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        Rig rig;
        QDir().mkpath(rig.path("ro"));
        const QString wav = rig.path("ro/take.wav");
        rig.single(rig.fixture("a.mid", singleNoteMidi(69, 1.5, 79)), wav);
        rig.expectMessage();
        QTest::qWait(500);
        QFile::setPermissions(rig.path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(rig.waitForIdle());
        QFile::setPermissions(rig.path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(wav), qPrintable(rig.messages[0]));
        // The recording stays in its temporary file, which the message names.
        const QStringList kept = rig.files(rig.path("ro"));
        QCOMPARE(kept.size(), 1);
        QVERIFY2(rig.messages[0].contains(kept[0]), qPrintable(rig.messages[0]));
        QVERIFY(holdsSound(rig.path("ro/" + kept[0]), 0.5));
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
        if (fault == "deleted")
            QFile::remove(bad);
        else
            writeFixture(bad, QByteArray(300, '\x7f'));
        rig.batch({a}, rig.path("x.wav"));
        rig.expectMessage();
        QVERIFY(rig.waitForIdle());
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(bad), qPrintable(rig.messages[0]));
        QVERIFY(holdsSound(rig.path("x00.wav"), 0.5));
        QVERIFY(!QFileInfo::exists(rig.path("x01.wav")));
        QVERIFY(rig.startButton()->isEnabled());
    }

    void takesThatWouldNeverEndEndByThemselves_data()
    {
        QTest::addColumn<QByteArray>("midi");
        QTest::addColumn<double>("atMostSeconds");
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
        QCOMPARE(rig.statusText(), QStringLiteral("終了"));
        QVERIFY(readWav(rig.path("m.wav")).valid);
    }
};

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
