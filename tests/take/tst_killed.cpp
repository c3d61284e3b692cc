// A real program killed mid-take: SIGTERM ends it as closing does, keeping
// the take; SIGKILL leaves a valid file that the next start saves and names,
// or, of a fast conversion, a half-made file that the next start removes.
#include "support/AppWindows.h"
#include "support/EnvironmentOverride.h"
#include "support/MidiWriter.h"
#include "support/SoundServer.h"
#include "support/WavAnalysis.h"
#include "audiofile/TakeRecovery.h"
#include "ui/RecoveredTakesNotice.h"

#include <QtTest>
#include <algorithm>
#include <csignal>

using namespace sorvane;

namespace {

constexpr qint64 oneSecondOfSound = 44100 * 4;

struct Rig
{
    QTemporaryDir dir;
    QTemporaryDir state;
    EnvironmentOverride stateHome{"XDG_STATE_HOME", QFile::encodeName(state.path())};
    QProcess runner;

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList temporaries() const
    {
        return QDir(dir.path()).entryList({".sorvane-take-*.wav"}, QDir::Files | QDir::Hidden);
    }

    // Starts a take of a few seconds and returns once a second of it is in
    // each of its files, so that their headers have been brought up to
    // date. A fast conversion is of music long enough to be caught under
    // way. mode is the runner's: "fast", "stems" or none.
    bool startAndWait(const QString &target, const QString &mode = {}, int files = 1)
    {
        const bool fast = mode == QLatin1String("fast");
        QFile midi(path("music.mid"));
        if (!midi.open(QIODevice::WriteOnly) || midi.write(singleNoteMidi(69, fast ? 1800.0 : 4.0)) < 0)
            return false;
        midi.close();
        QStringList arguments{midi.fileName(), target};
        if (!mode.isEmpty())
            arguments << mode;
        runner.start(QStringLiteral(TAKE_RUNNER), arguments);
        if (!runner.waitForReadyRead(60000) || !runner.readAllStandardOutput().contains("recording"))
            return false;
        return QTest::qWaitFor(
            [this, files] {
                const QStringList found = temporaries();
                return found.size() == files
                       && std::all_of(found.begin(), found.end(), [this](const QString &name) {
                              return QFileInfo(dir.filePath(name)).size() > oneSecondOfSound;
                          });
            },
            60000);
    }
};

void writeFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class KilledTakeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_PRIVATE_SOUND_SERVER(); }

    void terminationKeepsTheTake_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << "take.wav";
        QTest::newRow("SIGINT") << int(SIGINT) << false << "take.wav";
        QTest::newRow("SIGHUP beside a file") << int(SIGHUP) << true << QStringLiteral("take (途中まで).wav");
    }

    void terminationKeepsTheTake()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, targetExists);
        QFETCH(QString, savedAs);
        Rig rig;
        if (targetExists)
            writeFixture(rig.path("take.wav"), "old");
        QVERIFY(rig.startAndWait(rig.path("take.wav")));
        ::kill(pid_t(rig.runner.processId()), signalNumber);
        QVERIFY(rig.runner.waitForFinished(60000));
        QCOMPARE(rig.runner.exitStatus(), QProcess::NormalExit);
        QVERIFY2(rig.runner.exitCode() == 0, rig.runner.readAllStandardError().constData());
        const WavContents saved = readWav(rig.path(savedAs));
        QVERIFY2(saved.valid, qPrintable(saved.error));
        QVERIFY(saved.seconds() >= 1.0);
        if (targetExists) {
            QFile old(rig.path("take.wav"));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
        QCOMPARE(rig.temporaries(), QStringList());
        QCOMPARE(recoverAbandonedTakes().saved, QList<QByteArray>());
    }

    // Killed outright, the take is a valid file already; the next start
    // saves it beside its target and tells which file it made.
    void killedTakeIsValidAndSavedOnTheNextStart()
    {
        Rig rig;
        QVERIFY(rig.startAndWait(rig.path("take.wav")));
        rig.runner.kill();
        QVERIFY(rig.runner.waitForFinished(60000));
        QCOMPARE(rig.runner.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(rig.path("take.wav")));
        const QStringList left = rig.temporaries();
        QCOMPARE(left.size(), 1);
        const WavContents asLeft = readWav(rig.path(left[0]));
        QVERIFY2(asLeft.valid, qPrintable(asLeft.error));
        QVERIFY(asLeft.frames() > 0);

        const RecoveredTakes found = recoverAbandonedTakes();
        QCOMPARE(found.problems, QStringList());
        QCOMPARE(found.saved, QList<QByteArray>{QFile::encodeName(rig.path(QStringLiteral("take (途中まで).wav")))});
        const WavContents saved = readWav(rig.path(QStringLiteral("take (途中まで).wav")));
        QVERIFY2(saved.valid, qPrintable(saved.error));
        QVERIFY(saved.frames() >= asLeft.frames());
        QCOMPARE(rig.temporaries(), QStringList());
        QCOMPARE(recoverAbandonedTakes().saved, QList<QByteArray>());
    }

    // A take with a file per channel leaves each of them valid: the next
    // start saves every one as a partial take beside its own name.
    void killedTakeWithStemsSavesEachFile()
    {
        Rig rig;
        QVERIFY(rig.startAndWait(rig.path("take.wav"), QStringLiteral("stems"), 2));
        rig.runner.kill();
        QVERIFY(rig.runner.waitForFinished(60000));
        QCOMPARE(rig.runner.exitStatus(), QProcess::CrashExit);

        const RecoveredTakes found = recoverAbandonedTakes();
        QCOMPARE(found.problems, QStringList());
        QStringList saved;
        for (const QByteArray &path : found.saved)
            saved << QFileInfo(QFile::decodeName(path)).fileName();
        saved.sort();
        QCOMPARE(saved.size(), 2);
        QVERIFY2(saved[0].startsWith(QStringLiteral("take (ch01 ")) && saved[0].endsWith(QStringLiteral(") (途中まで).wav")),
                 qPrintable(saved[0]));
        QCOMPARE(saved[1], QStringLiteral("take (途中まで).wav"));
        for (const QString &name : saved) {
            const WavContents file = readWav(rig.path(name));
            QVERIFY2(file.valid && file.frames() > 44100, qPrintable(name));
        }
        QCOMPARE(rig.temporaries(), QStringList());
    }

    void nextStartShowsTheSavedTake()
    {
        Rig rig;
        QVERIFY(rig.startAndWait(rig.path("take.wav")));
        rig.runner.kill();
        QVERIFY(rig.runner.waitForFinished(60000));

        AppWindows windows;
        QString shown;
        windows.script.messageBox([&](QMessageBox *box) {
            QCOMPARE(box->parentWidget(), &windows.mainWindow);
            shown = box->text();
        });
        saveLeftTakesAndTell(&windows.mainWindow);
        QVERIFY(windows.script.done());
        QVERIFY2(shown.contains(rig.path(QStringLiteral("take (途中まで).wav"))), qPrintable(shown));

        // Nothing left: nothing shown.
        ModalScript none;
        none.messageBox({});
        saveLeftTakesAndTell(&windows.mainWindow);
        QCOMPARE(none.remaining(), 1);
    }

    // A fast conversion promises to leave no half-made file: killed, it
    // leaves one for the next start to remove, and say so.
    void killedFastConversionIsRemovedOnTheNextStart()
    {
        Rig rig;
        QVERIFY(rig.startAndWait(rig.path("take.wav"), QStringLiteral("fast")));
        rig.runner.kill();
        QVERIFY(rig.runner.waitForFinished(60000));
        QCOMPARE(rig.runner.exitStatus(), QProcess::CrashExit);
        QCOMPARE(rig.temporaries().size(), 1);

        AppWindows windows;
        QString shown;
        windows.script.messageBox([&](QMessageBox *box) { shown = box->text(); });
        saveLeftTakesAndTell(&windows.mainWindow);
        QVERIFY(windows.script.done());
        QVERIFY2(shown.contains(rig.path("take.wav")) && shown.contains(QStringLiteral("高速変換")), qPrintable(shown));
        QCOMPARE(rig.temporaries(), QStringList());
        QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"music.mid"});
    }
};

QTEST_MAIN(KilledTakeTest)
#include "tst_killed.moc"
